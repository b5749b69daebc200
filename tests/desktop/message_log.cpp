// Preloaded into the program by a desktop test: writes the name of every user message a web view
// receives, a line each, to the file LUMIVANE_MESSAGE_LOG names, so that the test can tell which
// way the page's calls came. It wraps the handlers where they are connected.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

namespace {

using Handler = gboolean (*)(WebKitWebView*, WebKitUserMessage*, gpointer);

struct Wrapped {
    Handler handler;
    gpointer data;
};

gboolean on_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data)
{
    if (auto const* path = std::getenv("LUMIVANE_MESSAGE_LOG"))
        if (auto* file = std::fopen(path, "a")) {
            std::fprintf(file, "%s\n", webkit_user_message_get_name(message));
            std::fclose(file);
        }
    auto* wrapped = static_cast<Wrapped*>(data);
    return wrapped->handler(view, message, wrapped->data);
}

}

extern "C" gulong g_signal_connect_data(gpointer instance, gchar const* signal, GCallback handler, gpointer data,
    GClosureNotify destroy, GConnectFlags flags)
{
    using Real = gulong (*)(gpointer, gchar const*, GCallback, gpointer, GClosureNotify, GConnectFlags);
    static auto real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "g_signal_connect_data"));
    if (signal && std::strcmp(signal, "user-message-received") == 0 && !(flags & G_CONNECT_SWAPPED) && !destroy
        && WEBKIT_IS_WEB_VIEW(instance)) {
        auto* wrapped = new Wrapped { reinterpret_cast<Handler>(handler), data };
        return real(instance, signal, G_CALLBACK(on_message), wrapped, nullptr, flags);
    }
    return real(instance, signal, handler, data, destroy, flags);
}
