// Preloaded into the program and the bare comparator alike: notes when the page's first page_ready
// call reaches the host, over either path, in the file LUMIVANE_BENCH_PROBE names, as
// "page_ready <CLOCK_MONOTONIC nanoseconds>". It wraps the IPC handlers where they are connected.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <webkit2/webkit2.h>

namespace {

std::atomic<bool> g_noted { false };

void note_page_ready()
{
    if (g_noted.exchange(true))
        return;
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    auto const* path = getenv("LUMIVANE_BENCH_PROBE");
    if (!path)
        return;
    if (auto* file = std::fopen(path, "a")) {
        std::fprintf(file, "page_ready %lld\n", (long long)now.tv_sec * 1000000000LL + now.tv_nsec);
        std::fclose(file);
    }
}

using ReplyHandler = gboolean (*)(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
struct WrappedReply {
    ReplyHandler handler;
    gpointer data;
};

gboolean on_reply_message(
    WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data)
{
    auto* wrapped = static_cast<WrappedReply*>(data);
    // The relay's message: one text, the key then each call as "<length> <id> 10 page_ready…".
    if (!g_noted && jsc_value_is_string(value)) {
        char* message = jsc_value_to_string(value);
        if (std::strstr(message, " 10 page_ready"))
            note_page_ready();
        g_free(message);
    }
    return wrapped->handler(manager, value, reply, wrapped->data);
}

struct WrappedScheme {
    WebKitURISchemeRequestCallback callback;
    gpointer data;
};

void on_scheme_request(WebKitURISchemeRequest* request, gpointer data)
{
    auto* wrapped = static_cast<WrappedScheme*>(data);
    auto const* path = webkit_uri_scheme_request_get_path(request);
    if (path && std::strcmp(path, "/page_ready") == 0)
        note_page_ready();
    wrapped->callback(request, wrapped->data);
}

}

extern "C" {

gulong g_signal_connect_data(gpointer instance, gchar const* signal, GCallback handler, gpointer data,
    GClosureNotify destroy, GConnectFlags flags)
{
    using Real = gulong (*)(gpointer, gchar const*, GCallback, gpointer, GClosureNotify, GConnectFlags);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "g_signal_connect_data"));
    static constexpr char PREFIX[] = "script-message-with-reply-received::lumivane";
    if (signal && std::strcmp(signal, PREFIX) == 0 && !(flags & G_CONNECT_SWAPPED)) {
        auto* wrapped = new WrappedReply { reinterpret_cast<ReplyHandler>(handler), data };
        return real(instance, signal, G_CALLBACK(on_reply_message), wrapped, nullptr, flags);
    }
    return real(instance, signal, handler, data, destroy, flags);
}

void webkit_web_context_register_uri_scheme(WebKitWebContext* context, gchar const* scheme,
    WebKitURISchemeRequestCallback callback, gpointer data, GDestroyNotify destroy)
{
    using Real = void (*)(WebKitWebContext*, gchar const*, WebKitURISchemeRequestCallback, gpointer, GDestroyNotify);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "webkit_web_context_register_uri_scheme"));
    if (scheme && std::strcmp(scheme, "ipc") == 0) {
        auto* wrapped = new WrappedScheme { callback, data };
        return real(context, scheme, on_scheme_request, wrapped, nullptr);
    }
    real(context, scheme, callback, data, destroy);
}
}
