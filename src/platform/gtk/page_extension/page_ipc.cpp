// Runs inside the engine's page processes. It gives the top frame of each page of the program's own
// origin one function, `post(text, done)`, that hands a text to the host and calls done(ok, text)
// with the host's answer: over the page's channel once the host has given it one, the shortest way
// a page's call reaches the host; before that, as a user message. The bridge takes the function
// for itself before any page script runs; which page, origin and key a message carries is for the
// host to check, as with every other way in.

#include <webkit2/webkit-web-extension.h>

#include "framework/bridge_script.h"
#include "framework/desktop.h"
#include "platform/gtk/origin.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/page_protocol.h"

#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <gio/gunixfdlist.h>
#include <memory>
#include <unistd.h>

namespace {

constexpr char const* PAGE_STATE_KEY = "lumivane-page-channel";
constexpr char const* NO_ANSWER = "the host did not answer";
constexpr char const* TOO_LARGE = "IPC body too large";

void call_done(JSCValue* done, bool ok, JSCValue* text)
{
    auto* context = jsc_value_get_context(done);
    auto* flag = jsc_value_new_boolean(context, ok);
    auto* result = jsc_value_function_call(done, JSC_TYPE_VALUE, flag, JSC_TYPE_VALUE, text, G_TYPE_NONE);
    if (result)
        g_object_unref(result);
    // A throwing callback must not leave its exception for the next call to trip over.
    jsc_context_clear_exception(context);
    g_object_unref(flag);
}

void call_done_with_bytes(JSCValue* done, bool ok, char const* data, size_t size)
{
    // The engine makes its string from the bytes before this returns: they need not be copied.
    auto* bytes = g_bytes_new_static(data, size);
    auto* text = jsc_value_new_string_from_bytes(jsc_value_get_context(done), bytes);
    g_bytes_unref(bytes);
    call_done(done, ok, text);
    g_object_unref(text);
}

void call_done_unanswered(JSCValue* done)
{
    call_done_with_bytes(done, false, NO_ANSWER, std::char_traits<char>::length(NO_ANSWER));
}

// What the extension keeps for one page: the channel to the host of its current document, and the
// callbacks of the messages sent over it, which the host answers one frame each, in order.
struct PageState {
    std::unique_ptr<gtk::FrameChannel> channel;
    std::deque<JSCValue*> waiting;
    unsigned document { 0 };

    ~PageState() { drop(); }

    // The document the channel served is gone: nothing of it is answered any more.
    void drop()
    {
        channel.reset();
        for (auto* done : waiting)
            g_object_unref(done);
        waiting.clear();
    }

    void answered(std::string message)
    {
        if (waiting.empty())
            return; // more answers than messages
        auto* done = waiting.front();
        waiting.pop_front();
        if (message.empty()) {
            call_done_unanswered(done);
        } else {
            call_done_with_bytes(done, message[0] == gtk::PAGE_FRAME_ANSWERS, message.data() + 1, message.size() - 1);
        }
        g_object_unref(done);
    }

    // The host closed the channel, or it failed: what waits on it gets no answer, and the rest of
    // the document's messages go as user messages.
    void closed()
    {
        auto failed = std::move(waiting);
        waiting.clear();
        // This runs inside the channel's own callback: it is destroyed once that has returned.
        if (auto* gone = channel.release())
            g_idle_add(
                [](gpointer data) {
                    delete static_cast<gtk::FrameChannel*>(data);
                    return G_SOURCE_REMOVE;
                },
                gone);
        for (auto* done : failed) {
            call_done_unanswered(done);
            g_object_unref(done);
        }
    }
};

PageState* state_of(WebKitWebPage* page)
{
    return static_cast<PageState*>(g_object_get_data(G_OBJECT(page), PAGE_STATE_KEY));
}

void on_channel(GObject* source, GAsyncResult* result, gpointer asked_for)
{
    auto* page = WEBKIT_WEB_PAGE(source);
    auto* reply = webkit_web_page_send_message_to_view_finish(page, result, nullptr);
    if (!reply)
        return; // no channel from this host: messages go as user messages
    auto* fds = webkit_user_message_get_fd_list(reply);
    int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
    g_object_unref(reply);
    auto* state = state_of(page);
    // A channel for a document that is gone already is of no use.
    if (fd < 0 || !state || state->document != GPOINTER_TO_UINT(asked_for) || state->channel) {
        if (fd >= 0)
            close(fd);
        return;
    }
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    // What the page sends waits for the host as long as it takes: the page has nowhere else to put
    // it. The host's answers are as large as its commands make them.
    state->channel = std::make_unique<gtk::FrameChannel>(
        fd, gtk::PAGE_FRAME_MAX, SIZE_MAX, SIZE_MAX,
        [state](std::string message) { state->answered(std::move(message)); }, [state] { state->closed(); });
}

// Each document of the page gets a channel of its own, when it is one of the program's. The host
// takes the request after it has seen the document committed (both come over the engine's
// connection, in order), so every frame on the new channel is the new document's; until the channel
// is there, messages go as user messages.
void new_document(WebKitWebPage* page, bool ours)
{
    auto* state = state_of(page);
    if (!state) {
        state = new PageState;
        g_object_set_data_full(
            G_OBJECT(page), PAGE_STATE_KEY, state, [](gpointer data) { delete static_cast<PageState*>(data); });
    }
    state->drop();
    ++state->document;
    if (ours)
        webkit_web_page_send_message_to_view(page, webkit_user_message_new(gtk::PAGE_CHANNEL_MESSAGE, nullptr), nullptr,
            on_channel, GUINT_TO_POINTER(state->document));
}

void on_reply(GObject* source, GAsyncResult* result, gpointer data)
{
    auto* done = static_cast<JSCValue*>(data);
    auto* context = jsc_value_get_context(done);
    GError* error = nullptr;
    auto* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
    bool ok = false;
    JSCValue* text = nullptr;
    if (reply) {
        auto* parameters = webkit_user_message_get_parameters(reply);
        // Answers come as bytes, a refusal of the whole message as a string.
        if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) {
            auto* bytes = g_variant_get_data_as_bytes(parameters);
            text = jsc_value_new_string_from_bytes(context, bytes);
            g_bytes_unref(bytes);
            ok = true;
        } else if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_STRING)) {
            text = jsc_value_new_string(context, g_variant_get_string(parameters, nullptr));
        }
        g_object_unref(reply);
    } else {
        text = jsc_value_new_string(context, error ? error->message : NO_ANSWER);
        g_clear_error(&error);
    }
    if (!text)
        text = jsc_value_new_string(context, NO_ANSWER);
    call_done(done, ok, text);
    g_object_unref(text);
    g_object_unref(done);
}

void post(JSCValue* text, JSCValue* done, gpointer page)
{
    if (!jsc_value_is_string(text) || !jsc_value_is_function(done))
        return;
    auto* bytes = jsc_value_to_string_as_bytes(text);
    if (g_bytes_get_size(bytes) > gtk::PAGE_MESSAGE_MAX) {
        // More than the host takes, whichever way it went.
        g_bytes_unref(bytes);
        call_done_with_bytes(done, false, TOO_LARGE, std::char_traits<char>::length(TOO_LARGE));
        return;
    }
    auto* state = state_of(WEBKIT_WEB_PAGE(page));
    if (state && state->channel) {
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
        if (state->channel->send({}, std::string_view(data ? data : "", size))) {
            g_bytes_unref(bytes);
            state->waiting.push_back(JSC_VALUE(g_object_ref(done)));
            return;
        }
        // The channel failed and closed: this message goes the other way.
    }
    auto* parameters = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes, TRUE);
    g_bytes_unref(bytes);
    auto* message = webkit_user_message_new(gtk::PAGE_IPC_MESSAGE, parameters);
    webkit_web_page_send_message_to_view(WEBKIT_WEB_PAGE(page), message, nullptr, on_reply, g_object_ref(done));
}

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer)
{
    if (!webkit_frame_is_main_frame(frame))
        return;
    // Only the program's own pages run the bridge that takes the function away from the page's
    // scripts; no other document (about:blank, one the top frame was led to) gets it.
    char const* uri = webkit_frame_get_uri(frame);
    bool ours = uri && gtk::origin_of(uri) == fw::APP_ORIGIN;
    new_document(page, ours);
    if (!ours)
        return;
    auto* context = webkit_frame_get_js_context_for_script_world(frame, world);
    auto* function = jsc_value_new_function(
        context, "post", G_CALLBACK(post), page, nullptr, G_TYPE_NONE, 2, JSC_TYPE_VALUE, JSC_TYPE_VALUE);
    auto* global = jsc_context_get_global_object(context);
    // Configurable, so the bridge can take it away from the page's own scripts.
    jsc_value_object_define_property_data(
        global, fw::IPC_POST_GLOBAL, static_cast<JSCValuePropertyFlags>(JSC_VALUE_PROPERTY_CONFIGURABLE), function);
    g_object_unref(global);
    g_object_unref(function);
    g_object_unref(context);
}

}

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension*)
{
    g_signal_connect(
        webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared), nullptr);
}
