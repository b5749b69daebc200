#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"
#include "platform/gtk/page_protocol.h"
#include "platform/gtk/scheme_response.h"
#include "platform/gtk/stream_read.h"

#include "framework/bridge_script.h"
#include "framework/json.h"

#include <cmath>
#include <deque>
#include <gio/gunixfdlist.h>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace gtk {

namespace {

// One request whose body is being read.
struct PendingIpc {
    Backend* backend;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> body;
    fw::IpcMessage message;
    fw::Bytes body_read; // the body as read so far
    std::string page_origin;
};

fw::Bytes json_text(std::string const& text)
{
    auto dumped = fw::Json(text).dump();
    return fw::Bytes(dumped.begin(), dumped.end());
}

void answer(WebKitURISchemeRequest* request, std::string const& page_origin, int status, fw::Bytes body)
{
    finish_request(request, status, "application/json", { { "Access-Control-Allow-Origin", page_origin } },
        fw::SharedBytes(std::move(body)));
}

// Hands a message to the host; finish runs on the main thread with the answer.
void hand_over(Backend* backend, fw::IpcMessage message, std::function<void(fw::IpcAnswer)> finish)
{
    auto* host = backend->host();
    if (!host) {
        finish(fw::IpcAnswer { false, fw::Json("the host is shutting down").dump() });
        return;
    }
    host->on_ipc(std::move(message), [backend, finish = std::move(finish)](fw::IpcAnswer reply) mutable {
        if (backend->on_main_thread())
            finish(std::move(reply));
        else
            backend->post(
                [finish = std::move(finish), reply = std::move(reply)]() mutable { finish(std::move(reply)); });
    });
}

void deliver(std::unique_ptr<PendingIpc> pending)
{
    auto* backend = pending->backend;
    if (!backend->host()) {
        answer(pending->request.get(), pending->page_origin, 503, json_text("the host is shutting down"));
        return;
    }
    auto request = pending->request;
    auto page_origin = pending->page_origin;
    pending->message.body = fw::SharedBytes(std::move(pending->body_read));
    hand_over(backend, std::move(pending->message), [request, page_origin](fw::IpcAnswer reply) {
        answer(request.get(), page_origin, reply.ok ? 200 : 400, fw::Bytes(reply.json.begin(), reply.json.end()));
    });
}

void read_more(std::unique_ptr<PendingIpc> pending);
void go_on(std::unique_ptr<PendingIpc> pending, ReadNow now);

void on_read(GObject* source, GAsyncResult* result, gpointer data)
{
    std::unique_ptr<PendingIpc> pending(static_cast<PendingIpc*>(data));
    GError* raw_error = nullptr;
    GBytesPtr bytes(g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &raw_error));
    GErrorPtr error(raw_error);
    if (error || !bytes) {
        answer(pending->request.get(), pending->page_origin, 400, json_text("the IPC body could not be read"));
        return;
    }
    gsize size = 0;
    auto const* chunk = static_cast<uint8_t const*>(g_bytes_get_data(bytes.get(), &size));
    if (size == 0)
        return deliver(std::move(pending));
    auto& body = pending->body_read;
    body.insert(body.end(), chunk, chunk + size);
    // Past the limit the rest is not read: the framework refuses the call for its size.
    auto now = read_ready(pending->body.get(), body, fw::MAX_IPC_BODY);
    go_on(std::move(pending), now);
}

void read_more(std::unique_ptr<PendingIpc> pending)
{
    auto* stream = pending->body.get();
    g_input_stream_read_bytes_async(stream, BODY_CHUNK, G_PRIORITY_DEFAULT, nullptr, on_read, pending.release());
}

// Past the part of the body that was ready: answers, waits for more, or hands the call over.
void go_on(std::unique_ptr<PendingIpc> pending, ReadNow now)
{
    switch (now) {
    case ReadNow::Failed:
        answer(pending->request.get(), pending->page_origin, 400, json_text("the IPC body could not be read"));
        return;
    case ReadNow::Later:
        read_more(std::move(pending));
        return;
    case ReadNow::Done:
        deliver(std::move(pending));
        return;
    }
}

void copy_header(char const* name, char const* value, gpointer data)
{
    static_cast<std::map<std::string, std::string>*>(data)->emplace(name, value);
}

}

void Backend::serve_ipc(WebKitURISchemeRequest* request)
{
    auto* view = webkit_uri_scheme_request_get_web_view(request);
    auto* window = find(view);
    char const* page_uri = view ? webkit_web_view_get_uri(view) : nullptr;
    std::string page_origin = origin_of(page_uri ? page_uri : "");
    auto* headers = webkit_uri_scheme_request_get_http_headers(request);
    auto header = [&](char const* name) -> std::optional<std::string> {
        char const* value = headers ? soup_message_headers_get_one(headers, name) : nullptr;
        if (!value)
            return std::nullopt;
        return std::string(value);
    };

    std::string method = webkit_uri_scheme_request_get_http_method(request) ?: "";
    if (method == "OPTIONS") {
        finish_request(request, 204, {},
            { { "Access-Control-Allow-Origin", page_origin }, { "Access-Control-Allow-Methods", "POST" },
                { "Access-Control-Allow-Headers", header("Access-Control-Request-Headers").value_or("") } },
            fw::Bytes {});
        return;
    }
    if (!window) {
        answer(request, page_origin, 400, json_text("IPC calls are only accepted from the program's windows"));
        return;
    }
    char const* path = webkit_uri_scheme_request_get_path(request);
    auto command = ipc_command(path ? path : "");
    if (!command) {
        answer(request, page_origin, 400, json_text("invalid IPC command"));
        return;
    }

    auto pending = std::make_unique<PendingIpc>();
    pending->backend = this;
    pending->request = GObjectPtr<WebKitURISchemeRequest>::ref(request);
    pending->page_origin = page_origin;
    auto caller = ipc_caller(page_uri ? page_uri : "", header("Origin"));
    auto& message = pending->message;
    message.caller = fw::Caller::of_page(window->label, caller.origin);
    message.top_frame = caller.top_frame;
    message.invoke_key = header("Lumivane-Invoke-Key").value_or("");
    message.command = *command;
    message.content_type = header("Content-Type").value_or("");
    if (headers)
        soup_message_headers_foreach(headers, copy_header, &message.headers);

    auto* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body)
        return deliver(std::move(pending));
    pending->body = GObjectPtr<GInputStream>::adopt(body);
    auto now = read_ready(body, pending->body_read, fw::MAX_IPC_BODY);
    go_on(std::move(pending), now);
}

}

namespace gtk {

namespace {

// The text as bytes, without a copy: the bytes own it.
GBytesPtr bytes_taking(std::string text)
{
    auto* kept = new std::string(std::move(text));
    return GBytesPtr(g_bytes_new_with_free_func(
        kept->data(), kept->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, kept));
}

}

// Where the answer to one message of a page goes: back with the user message that carried it, or as
// the next frame of the page's channel, which answers its frames in the order they came.
struct PageReply {
    GObjectPtr<WebKitUserMessage> message;
    std::weak_ptr<FrameChannel> channel;

    void send(std::string text) const
    {
        if (!message) {
            if (auto open = channel.lock())
                open->send(std::string_view(&PAGE_FRAME_ANSWERS, 1), text);
            return;
        }
        auto bytes = bytes_taking(std::move(text));
        auto* parameters = g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, bytes.get(), TRUE);
        webkit_user_message_send_reply(message.get(), webkit_user_message_new(PAGE_IPC_MESSAGE, parameters));
    }
    // A frame of a channel that has closed: the page has given up on it.
    bool gone() const
    {
        if (message)
            return false;
        auto open = channel.lock();
        return !open || !open->is_open();
    }
    void refuse(char const* text) const
    {
        if (!message) {
            if (auto open = channel.lock())
                open->send(std::string_view(&PAGE_FRAME_REFUSAL, 1), text);
            return;
        }
        webkit_user_message_send_reply(
            message.get(), webkit_user_message_new(PAGE_IPC_MESSAGE, g_variant_new_string(text)));
    }
};

// The JSON calls of one page. The page sends the calls of one turn of its loop as one message;
// the host answers a message it holds with every answer ready, so a burst of calls costs one round
// trip, and calls that finish later go back with the next message the page leaves here.
struct ScriptCalls {
    std::string ready; // answers not yet sent, as append_ipc_answer writes them
    std::deque<PageReply> held;
    bool dispatching { false };
    bool flush_posted { false };

    // Sends what is ready with the oldest message held.
    void flush()
    {
        // Answers sent with a frame of a closed channel would reach no one.
        while (!held.empty() && held.front().gone())
            held.pop_front();
        if (ready.empty() || held.empty())
            return;
        auto to = std::move(held.front());
        held.pop_front();
        auto text = std::move(ready);
        ready.clear();
        to.send(std::move(text));
    }
    ~ScriptCalls()
    {
        // Nothing more comes for this page; let its messages end.
        for (auto const& to : held)
            to.send("");
    }
};

namespace {

std::string_view bytes_text(GBytes* bytes)
{
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
    return std::string_view(data ? data : "", size);
}

// Past this much unsent to a page that does not read, its channel closes.
constexpr size_t CHANNEL_MAX_UNSENT = 4 * fw::MAX_IPC_BODY;
// A message may carry the largest call the host takes, with room to spare.
static_assert(PAGE_MESSAGE_MAX >= 2 * fw::MAX_IPC_BODY);

}

void Backend::reset_script_calls(NativeWindow& window)
{
    window.script_calls = std::make_shared<ScriptCalls>();
}

void Backend::serve_page_ipc(WebKitWebView* view, WebKitUserMessage* message)
{
    // The bridge always sends one text: the key, then the calls.
    auto* parameters = webkit_user_message_get_parameters(message);
    GBytesPtr text(parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)
            ? g_variant_get_data_as_bytes(parameters)
            : nullptr);
    PageReply to { GObjectPtr<WebKitUserMessage>::ref(message), {} };
    if (!text) {
        to.refuse("invalid IPC command");
        return;
    }
    // The same most as over the page's channel.
    if (g_bytes_get_size(text.get()) > PAGE_MESSAGE_MAX) {
        to.refuse("IPC body too large");
        return;
    }
    serve_page_message(view, std::move(text), std::move(to));
}

void Backend::open_page_channel(WebKitWebView* view, WebKitUserMessage* message)
{
    auto* window = find(view);
    char const* page_uri = webkit_web_view_get_uri(view);
    int ends[2] = { -1, -1 };
    // Only the program's own pages send calls this way.
    if (!window || !page_uri || origin_of(page_uri) != fw::APP_ORIGIN
        || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        // Without one the page's messages go as user messages.
        webkit_user_message_send_reply(message, webkit_user_message_new(PAGE_CHANNEL_MESSAGE, nullptr));
        return;
    }
    // Only the view's page asks: a channel of its earlier page, in a process it left, is done.
    auto label = window->label;
    auto channel = std::make_shared<FrameChannel>(
        ends[0], PAGE_FRAME_MAX, PAGE_MESSAGE_MAX, CHANNEL_MAX_UNSENT,
        [this, label](std::string frame) {
            auto* window = find(label);
            if (!window)
                return;
            serve_page_message(window->view, bytes_taking(std::move(frame)), PageReply { {}, window->channel });
        },
        [this, label] {
            // Closed inside its own callback: it goes once that has returned.
            post([this, label] {
                auto* window = find(label);
                if (window && window->channel && !window->channel->is_open())
                    window->channel.reset();
            });
        });
    window->channel = std::move(channel);
    auto fds = GObjectPtr<GUnixFDList>::adopt(g_unix_fd_list_new_from_array(&ends[1], 1));
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(PAGE_CHANNEL_MESSAGE, nullptr, fds.get()));
}

void Backend::serve_page_message(WebKitWebView* view, GBytesPtr text, PageReply to)
{
    auto message = bytes_text(text.get());
    // Read twice, without building anything beside the text: once to check that every call can be
    // answered, which a message must pass as a whole, and once to hand the calls over.
    auto key = fw::check_ipc_message(message);
    if (!key) {
        // Without a call's id there is nothing to answer it by.
        to.refuse("invalid IPC command");
        return;
    }
    // The calls' bodies stay views into the message until the last of them is gone.
    std::shared_ptr<GBytes const> message_bytes(
        g_bytes_ref(text.get()), [](GBytes const* bytes) { g_bytes_unref(const_cast<GBytes*>(bytes)); });
    auto each_call = [message](auto&& take) {
        fw::IpcFieldReader calls(message);
        calls.next(); // the key
        while (auto field = calls.next()) {
            auto parts = *fw::read_ipc_call(*field);
            bool valid = !parts.command.empty() && parts.command.find('\0') == std::string_view::npos;
            take(parts, valid);
        }
    };

    auto* window = find(view);
    if (!window) {
        std::string answers;
        auto refusal = fw::Json("IPC calls are only accepted from the program's windows").dump();
        each_call([&](fw::IpcCall const& call, bool) { fw::append_ipc_answer(answers, call.id, false, refusal); });
        to.send(std::move(answers));
        return;
    }
    if (!window->script_calls)
        reset_script_calls(*window);
    auto calls_of_page = window->script_calls;
    calls_of_page->held.push_back(std::move(to));

    char const* page_uri = webkit_web_view_get_uri(view);
    // Only the top frame of a page has the function that sends these: the caller is that frame.
    auto caller = ipc_caller(page_uri ? page_uri : "", std::nullopt);
    std::weak_ptr<ScriptCalls> weak = calls_of_page;
    auto finish = [this, weak](std::string const& id, fw::IpcAnswer const& answer) {
        auto calls = weak.lock();
        if (!calls)
            return; // the page is gone
        fw::append_ipc_answer(calls->ready, id, answer.ok, answer.json);
        if (calls->dispatching || calls->flush_posted)
            return;
        // Answers that come in the same turn of the loop go back together.
        calls->flush_posted = true;
        post([weak] {
            if (auto calls = weak.lock()) {
                calls->flush_posted = false;
                calls->flush();
            }
        });
    };
    calls_of_page->dispatching = true;
    auto label = window->label;
    each_call([&](fw::IpcCall const& call, bool valid) {
        std::string id(call.id);
        if (!valid) {
            finish(id, fw::IpcAnswer { false, fw::Json("invalid IPC command").dump() });
            return;
        }
        fw::IpcMessage ipc;
        ipc.caller = fw::Caller::of_page(label, caller.origin);
        ipc.top_frame = caller.top_frame;
        ipc.invoke_key = std::string(*key);
        ipc.command = std::string(call.command);
        ipc.content_type = "application/json";
        auto const* body = reinterpret_cast<uint8_t const*>(call.body.data());
        ipc.body = fw::SharedBytes(message_bytes, std::span(body, call.body.size()));
        hand_over(this, std::move(ipc), [finish, id = std::move(id)](fw::IpcAnswer answer) { finish(id, answer); });
    });
    calls_of_page->dispatching = false;
    calls_of_page->flush();
}

}
