// A bare WebKitGTK program to measure the host against: one window, the same web/dist pages from
// the same scheme (files mapped from the folder, handed over without a copy), the same bridge, page
// extension and page channel, and fixed answers to every call. It also offers the engine's own reply path with
// nothing around it: main-world message handlers, "bench" that answers null at once, and
// "bench_call" that takes one call as the bridge writes it and answers it as the host does.
#include "framework/bridge_script.h"
#include "framework/desktop.h"
#include "platform/gtk/page_channel.h"
#include "platform/gtk/page_protocol.h"

#include <cstring>
#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <map>
#include <memory>
#include <string>
#include <sys/socket.h>
#include <webkit2/webkit2.h>

namespace {

// Patterns the injected scripts are limited to; the trailing null ends the list, as WebKit's
// allow-list expects.
constexpr char const* APP_PAGES[] = { "lumivane-app://localhost/*", nullptr };
constexpr char const* BENCH_HANDLER = "bench";
constexpr char const* BENCH_CALL_HANDLER = "bench_call";

// Folder the pages are read from, set once in main before any request; keys are appended to it as
// they stand, so each begins with "/".
std::string g_dist;
// Mapped files by request key, filled on first lookup and kept for the whole run; a key whose file
// is missing is stored as null, so a miss is also looked up only once.
std::map<std::string, GBytes*> g_files;
WebKitWebView* g_view = nullptr;
// Counter behind the ids handed to "plugin:event|listen": the first call gets 1, the next 2, and
// so on.
int g_listeners = 0;

GBytes* file_bytes(std::string const& key)
{
    if (auto it = g_files.find(key); it != g_files.end())
        return it->second;
    // Keys containing ".." are refused before the file system is touched, and that refusal is not
    // cached.
    if (key.find("..") != std::string::npos)
        return nullptr;
    GBytes* bytes = nullptr;
    // The file is mapped rather than read; the GBytes keeps the mapping alive after the map's own
    // reference is dropped, so the body is served without a copy.
    if (auto* mapped = g_mapped_file_new((g_dist + key).c_str(), FALSE, nullptr)) {
        bytes = g_mapped_file_get_bytes(mapped);
        g_mapped_file_unref(mapped);
    }
    g_files[key] = bytes;
    return bytes;
}

// Picks the type from the key's ending, first match wins; an unknown ending, or none at all, is
// served as octet-stream.
char const* content_type(std::string const& key)
{
    static constexpr std::pair<char const*, char const*> TYPES[] = {
        { ".html", "text/html; charset=utf-8" },
        { ".js", "text/javascript" },
        { ".css", "text/css" },
        { ".png", "image/png" },
        { ".svg", "image/svg+xml" },
        { ".json", "application/json" },
        { ".webmanifest", "application/manifest+json" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
    };
    for (auto const& [ext, type] : TYPES)
        if (key.ends_with(ext))
            return type;
    return "application/octet-stream";
}

// Answers a scheme request from a GBytes body without copying it; the caller keeps its own
// reference to body and drops it afterwards.
void finish(
    WebKitURISchemeRequest* request, int status, char const* type, GBytes* body, char const* allow_origin = nullptr)
{
    auto* stream = g_memory_input_stream_new_from_bytes(body);
    auto* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(body)));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, guint(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, type);
    // Only IPC answers pass an origin, for the CORS header; once a header set is given, the
    // content type is written into it too, so both places agree.
    if (allow_origin) {
        auto* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
        soup_message_headers_append(headers, "Access-Control-Allow-Origin", allow_origin);
        soup_message_headers_replace(headers, "Content-Type", type);
        webkit_uri_scheme_response_set_http_headers(response, headers);
    }
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

void serve_app(WebKitURISchemeRequest* request, gpointer)
{
    // A request with no path counts as the root.
    std::string path = webkit_uri_scheme_request_get_path(request) ?: "/";
    if (path.empty() || path == "/")
        path = "/index.html";
    std::string key = path;
    // Lookup order is the exact path, then the path plus ".html", then the index page:
    // "/some/route" tries "/some/route.html" and then "/index.html". key follows the file actually
    // found, so the content type fits it.
    GBytes* bytes = file_bytes(key);
    if (!bytes)
        bytes = file_bytes(key = path + ".html");
    if (!bytes)
        bytes = file_bytes(key = "/index.html");
    // Reached only when even the index page is missing from the folder.
    if (!bytes) {
        auto* empty = g_bytes_new_static("", 0);
        finish(request, 404, "text/plain", empty);
        g_bytes_unref(empty);
        return;
    }
    finish(request, 200, content_type(key), bytes);
}

// The same answers the program gives a fresh profile, fixed.
std::string fixed_answer(std::string const& command)
{
    if (command == "plugin:event|listen")
        return std::to_string(++g_listeners);
    if (command == "system_languages")
        return "[\"en-US\"]";
    if (command == "managed_install" || command == "microsoft_store" || command == "plugin:fs|exists")
        return "false";
    if (command == "plugin:app|version")
        return "\"1.5.3\"";
    if (command == "plugin:notification|request_permission")
        return "\"default\"";
    // Every other command answers JSON null.
    return "null";
}

// Carries a scheme request across an asynchronous body read; it holds a reference to request,
// which on_body_read drops.
struct PendingBody {
    WebKitURISchemeRequest* request;
    std::string command;
};

// Every IPC answer is a 200 JSON reply carrying the app origin for CORS, built from the command
// alone.
void answer_ipc(WebKitURISchemeRequest* request, std::string const& command)
{
    auto text = fixed_answer(command);
    auto* bytes = g_bytes_new(text.data(), text.size());
    finish(request, 200, "application/json", bytes, fw::APP_ORIGIN);
    g_bytes_unref(bytes);
}

void on_body_read(GObject* source, GAsyncResult* result, gpointer data)
{
    // Taking ownership here frees the pending record on every path through this callback.
    std::unique_ptr<PendingBody> pending(static_cast<PendingBody*>(data));
    gsize read = 0;
    // The body is only drained: its bytes, the count and any error are not used, and the answer
    // depends on the command alone.
    g_input_stream_read_all_finish(G_INPUT_STREAM(source), result, &read, nullptr);
    answer_ipc(pending->request, pending->command);
    g_object_unref(pending->request);
}

// Reads the whole body at once, then answers.
void serve_ipc(WebKitURISchemeRequest* request, gpointer)
{
    // The command is the path without its leading slash, percent-decoded: "/system_languages"
    // gives "system_languages". If unescaping fails, the undecoded text is kept.
    std::string command = webkit_uri_scheme_request_get_path(request) ?: "/";
    command = command.substr(1);
    if (auto* decoded = g_uri_unescape_string(command.c_str(), nullptr)) {
        command = decoded;
        g_free(decoded);
    }
    auto* body = webkit_uri_scheme_request_get_http_body(request);
    if (!body) {
        answer_ipc(request, command);
        return;
    }
    // One scratch buffer shared by all bodies, allocated on first use; bodies are read into it and
    // thrown away, and at most its 64 MiB are read.
    static std::string sink(64 * 1024 * 1024, '\0');
    // A memory stream already holds its whole body, so it is read synchronously; any other stream
    // is read asynchronously so the main loop keeps running.
    if (G_IS_MEMORY_INPUT_STREAM(body)) {
        gsize read = 0;
        g_input_stream_read_all(body, sink.data(), sink.size(), &read, nullptr, nullptr);
        g_object_unref(body);
        answer_ipc(request, command);
        return;
    }
    // The extra reference keeps the request alive until on_body_read answers it.
    auto* pending = new PendingBody { WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), command };
    g_input_stream_read_all_async(body, sink.data(), sink.size(), G_PRIORITY_DEFAULT, nullptr, on_body_read, pending);
    g_object_unref(body);
}

// Answers every call of a message at once, in one text: a page's message holds the key then the
// calls, the engine's own handler gets one call alone.
std::string answers_of(GBytes* bytes, bool whole_message)
{
    std::string text;
    gsize size = 0;
    auto const* data = static_cast<char const*>(g_bytes_get_data(bytes, &size));
    // A null data pointer becomes an empty message rather than a view over null.
    std::string_view message(data ? data : "", size);
    auto answer = [&](std::string_view field) {
        // A field that does not read as a call gets no answer; each call that does is answered as
        // a success with its fixed answer under its own id.
        if (auto call = fw::read_ipc_call(field))
            fw::append_ipc_answer(text, call->id, true, fixed_answer(std::string(call->command)));
    };
    // Field 0 of a whole message is the key, so answering starts at field 1; a message that does
    // not split yields an empty text.
    if (!whole_message)
        answer(message);
    else if (auto fields = fw::read_ipc_message(message))
        for (size_t i = 1; i < fields->size(); ++i)
            answer((*fields)[i]);
    return text;
}

// The page's channel, as the program gives it one.
std::unique_ptr<gtk::FrameChannel> g_channel;

void open_channel(WebKitUserMessage* message)
{
    // ends[0] stays with the host inside the channel, ends[1] goes to the page extension.
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, ends) != 0) {
        // On failure the reply carries no descriptor, so the page still gets an answer.
        webkit_user_message_send_reply(message, webkit_user_message_new(gtk::PAGE_CHANNEL_MESSAGE, nullptr));
        return;
    }
    // A later channel request replaces g_channel, destroying the previous channel.
    g_channel = std::make_unique<gtk::FrameChannel>(
        ends[0], gtk::PAGE_FRAME_MAX, SIZE_MAX,
        [](std::string frame) {
            // Wraps the frame's bytes without a copy; the wrapper is released before frame goes
            // out of scope.
            auto* bytes = g_bytes_new_static(frame.data(), frame.size());
            auto text = answers_of(bytes, true);
            g_bytes_unref(bytes);
            // Answers go back over the same channel as one frame tagged PAGE_FRAME_ANSWERS, passed
            // as a one-byte view of that constant.
            g_channel->send(std::string_view(&gtk::PAGE_FRAME_ANSWERS, 1), text);
        },
        [] {});
    // The descriptor list takes ownership of ends[1], as GLib does for descriptors given to it
    // this way.
    auto* fds = g_unix_fd_list_new_from_array(&ends[1], 1);
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(gtk::PAGE_CHANNEL_MESSAGE, nullptr, fds));
    g_object_unref(fds);
}

gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer)
{
    // Channel requests are handled first and always claimed, whether or not the socket pair was
    // made.
    if (g_strcmp0(webkit_user_message_get_name(message), gtk::PAGE_CHANNEL_MESSAGE) == 0) {
        open_channel(message);
        return TRUE;
    }
    // Returning FALSE for any other message name leaves it to other handlers.
    if (g_strcmp0(webkit_user_message_get_name(message), gtk::PAGE_IPC_MESSAGE) != 0)
        return FALSE;
    auto* parameters = webkit_user_message_get_parameters(message);
    // Only byte-string parameters are read; anything else is declined the same way.
    if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING))
        return FALSE;
    auto* bytes = g_variant_get_data_as_bytes(parameters);
    auto text = answers_of(bytes, true);
    g_bytes_unref(bytes);
    auto* answer = g_bytes_new(text.data(), text.size());
    webkit_user_message_send_reply(message,
        webkit_user_message_new(
            gtk::PAGE_IPC_MESSAGE, g_variant_new_from_bytes(G_VARIANT_TYPE_BYTESTRING, answer, TRUE)));
    g_bytes_unref(answer);
    return TRUE;
}

// Handler for "bench_call": the value is one call as the bridge writes it, without the key, and
// the reply is the answer text as a JS string.
gboolean on_bench_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    auto* bytes = jsc_value_to_string_as_bytes(value);
    auto text = answers_of(bytes, false);
    g_bytes_unref(bytes);
    auto* result = jsc_value_new_string(jsc_value_get_context(value), text.c_str());
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

// Handler for "bench": replies null at once, so only the engine's message round trip is measured.
gboolean on_bench_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer)
{
    auto* result = jsc_value_new_null(jsc_value_get_context(value));
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

#ifdef LUMIVANE_AUTOMATION
// Automation sessions are given the existing view instead of a new one.
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer)
{
    return g_view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer)
{
    auto* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "Lumivane");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), nullptr);
}

// Closing the view destroys the window, whose destroy handler ends the main loop.
void on_view_close(WebKitWebView*, gpointer window)
{
    gtk_widget_destroy(GTK_WIDGET(window));
}
#endif

}

int main(int argc, char** argv)
{
    gtk_init(&argc, &argv);
    // The folder built in is the default; the environment variable overrides it at run time.
    g_dist = LUMIVANE_BENCH_WEB_DIST;
    if (auto const* dist = g_getenv("LUMIVANE_BENCH_WEB_DIST"))
        g_dist = dist;
    // Profile folders of its own, so the bare program shares no stored data or cache with the
    // program.
    auto data = std::string(g_get_user_data_dir()) + "/lumivane-bare/webview";
    auto cache = std::string(g_get_user_cache_dir()) + "/lumivane-bare/webview";
    auto* manager = webkit_website_data_manager_new(
        "base-data-directory", data.c_str(), "base-cache-directory", cache.c_str(), nullptr);
    auto* context = webkit_web_context_new_with_website_data_manager(manager);
    g_object_unref(manager);
    // The engine settings the program uses, so that only the host differs.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    auto* security = webkit_web_context_get_security_manager(context);
    // Both schemes count as secure and CORS-enabled, so pages may fetch IPC URLs, whose answers
    // carry the app origin.
    for (char const* scheme : { fw::APP_SCHEME, fw::IPC_SCHEME }) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
    }
    webkit_web_context_register_uri_scheme(context, fw::APP_SCHEME, serve_app, nullptr, nullptr);
    webkit_web_context_register_uri_scheme(context, fw::IPC_SCHEME, serve_ipc, nullptr, nullptr);
    // The page extension loaded from here provides the page channel and page messages handled in
    // on_page_message.
    webkit_web_context_set_web_extensions_directory(context, LUMIVANE_BENCH_PAGE_EXTENSION_DIR);
#ifdef LUMIVANE_AUTOMATION
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
    gboolean automation = TRUE;
#else
    gboolean automation = FALSE;
#endif

    // The bridge puts this key first in each page message; answers_of passes over that field.
    std::string key = "bench-key-0123456789abcdef0123456789abcdef";
    auto* content = webkit_user_content_manager_new();
    // Scripts run in the top frame only, at document start, and only on pages matching APP_PAGES.
    auto add = [&](std::string const& source) {
        auto* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, APP_PAGES, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    };
    add(fw::render_bridge_script("linux", fw::CHANNEL_FETCH_COMMAND, key));
    add(fw::render_window_script("main"));
    // Each handler's signal, detailed by its name, is connected before the handler is registered;
    // a null world name registers it in the main world.
    auto bench_signal = std::string("script-message-with-reply-received::") + BENCH_HANDLER;
    g_signal_connect(content, bench_signal.c_str(), G_CALLBACK(on_bench_message), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BENCH_HANDLER, nullptr);
    auto call_signal = std::string("script-message-with-reply-received::") + BENCH_CALL_HANDLER;
    g_signal_connect(content, call_signal.c_str(), G_CALLBACK(on_bench_call), nullptr);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BENCH_CALL_HANDLER, nullptr);

    auto* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Lumivane");
    gtk_window_set_default_size(GTK_WINDOW(window), 1280, 800);
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    // Automation control is a construct property, so it is given when the view is made.
    g_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
        "is-controlled-by-automation", automation, nullptr));
    // The view keeps the content manager, so the local reference is dropped.
    g_object_unref(content);
    g_signal_connect(g_view, "user-message-received", G_CALLBACK(on_page_message), nullptr);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(g_view));
    // Closing the window ends gtk_main, and with it the program.
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
#ifdef LUMIVANE_AUTOMATION
    g_signal_connect(g_view, "close", G_CALLBACK(on_view_close), window);
#endif
    // The first page is loaded through the app scheme, so it goes through serve_app like every
    // later file.
    webkit_web_view_load_uri(g_view, (std::string(fw::APP_ORIGIN) + "/index.html").c_str());
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
