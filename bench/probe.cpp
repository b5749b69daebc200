// Preloaded into the program and the bare comparator alike: notes when the page's first page_ready
// call reaches the host, over any path, in the file LUMIVANE_BENCH_PROBE names, as
// "page_ready <CLOCK_MONOTONIC nanoseconds>". It wraps the IPC handlers where they are connected,
// and the reads of the page's channel.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>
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

using MessageHandler = gboolean (*)(WebKitWebView*, WebKitUserMessage*, gpointer);
struct WrappedMessage {
    MessageHandler handler;
    gpointer data;
};

// A page's message: one text, the key then each call as "<length> <id> 10 page_ready…".
constexpr char CALL[] = " 10 page_ready";

gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
    auto* wrapped = static_cast<WrappedMessage*>(data);
    auto* parameters = webkit_user_message_get_parameters(message);
    if (!g_noted && parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE_BYTESTRING)) {
        gsize size = 0;
        auto const* data = static_cast<char const*>(g_variant_get_fixed_array(parameters, &size, 1));
        if (data && memmem(data, size, CALL, sizeof CALL - 1))
            note_page_ready();
    }
    return wrapped->handler(view, message, wrapped->data);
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

// The page's channel is a socket the host reads as messages come.
ssize_t read(int fd, void* buffer, size_t count)
{
    using Real = ssize_t (*)(int, void*, size_t);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "read"));
    auto got = real(fd, buffer, count);
    if (got > 0 && !g_noted && memmem(buffer, size_t(got), CALL, sizeof CALL - 1)) {
        struct stat about { };
        if (fstat(fd, &about) == 0 && S_ISSOCK(about.st_mode))
            note_page_ready();
    }
    return got;
}

gulong g_signal_connect_data(gpointer instance, gchar const* signal, GCallback handler, gpointer data,
    GClosureNotify destroy, GConnectFlags flags)
{
    using Real = gulong (*)(gpointer, gchar const*, GCallback, gpointer, GClosureNotify, GConnectFlags);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "g_signal_connect_data"));
    if (signal && std::strcmp(signal, "user-message-received") == 0 && !(flags & G_CONNECT_SWAPPED)) {
        auto* wrapped = new WrappedMessage { reinterpret_cast<MessageHandler>(handler), data };
        return real(instance, signal, G_CALLBACK(on_user_message), wrapped, nullptr, flags);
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
