#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"
#include "platform/gtk/scheme_response.h"

#include "framework/json.h"

namespace gtk {

namespace {

constexpr gsize READ_CHUNK = 64 * 1024;

// One request whose body is being read.
struct PendingIpc {
    Backend* backend;
    GObjectPtr<WebKitURISchemeRequest> request;
    GObjectPtr<GInputStream> body;
    fw::IpcMessage message;
    std::string page_origin;
};

fw::Bytes json_text(std::string const& text)
{
    auto dumped = fw::Json(text).dump();
    return fw::Bytes(dumped.begin(), dumped.end());
}

void answer(WebKitURISchemeRequest* request, std::string const& page_origin, int status, fw::Bytes const& body)
{
    finish_request(request, status, "application/json", { { "Access-Control-Allow-Origin", page_origin } }, body);
}

void deliver(std::unique_ptr<PendingIpc> pending)
{
    auto* backend = pending->backend;
    auto* host = backend->host();
    if (!host) {
        answer(pending->request.get(), pending->page_origin, 503, json_text("the host is shutting down"));
        return;
    }
    auto request = pending->request;
    auto page_origin = pending->page_origin;
    host->on_ipc(std::move(pending->message), [backend, request, page_origin](fw::IpcAnswer reply) {
        auto finish = [request, page_origin, reply = std::move(reply)] {
            answer(request.get(), page_origin, reply.ok ? 200 : 400, fw::Bytes(reply.json.begin(), reply.json.end()));
        };
        if (backend->on_main_thread())
            finish();
        else
            backend->post(std::move(finish));
    });
}

void read_more(std::unique_ptr<PendingIpc> pending);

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
    pending->message.body.insert(pending->message.body.end(), chunk, chunk + size);
    // Past the limit the rest is not read: the framework refuses the call for its size.
    if (pending->message.body.size() > fw::MAX_IPC_BODY)
        return deliver(std::move(pending));
    read_more(std::move(pending));
}

void read_more(std::unique_ptr<PendingIpc> pending)
{
    auto* stream = pending->body.get();
    g_input_stream_read_bytes_async(stream, READ_CHUNK, G_PRIORITY_DEFAULT, nullptr, on_read, pending.release());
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
            {});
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
    message.window_label = window->label;
    message.origin = caller.origin;
    message.top_frame = caller.top_frame;
    message.invoke_key = header("Lumivane-Invoke-Key").value_or("");
    message.command = *command;
    message.content_type = header("Content-Type").value_or("");
    if (headers)
        soup_message_headers_foreach(headers, copy_header, &message.headers);

    if (auto* body = webkit_uri_scheme_request_get_http_body(request)) {
        pending->body = GObjectPtr<GInputStream>::adopt(body);
        read_more(std::move(pending));
        return;
    }
    deliver(std::move(pending));
}

}
