#include "framework/fatal.h"
#include "platform/gtk/backend.h"
#include "platform/gtk/gtk_platform.h"

#include <libnotify/notify.h>

namespace gtk {

namespace {

using Task = std::function<void()>;

gboolean run_task(gpointer data)
{
    auto* task = static_cast<Task*>(data);
    (*task)();
    return G_SOURCE_REMOVE;
}

void delete_task(gpointer data)
{
    delete static_cast<Task*>(data);
}

}

std::unique_ptr<fw::Platform> make_platform()
{
    return std::make_unique<Backend>();
}

fw::Error no_window(std::string const& label)
{
    return fw::error("window not found: " + label);
}

Backend::Backend()
    : m_main_thread(std::this_thread::get_id())
{
    // Wayland lets no program place its own windows, and the panel opens beside the tray icon: on a
    // Wayland desktop the program runs through XWayland. Wayland itself serves only where X is
    // not there at all.
    gdk_set_allowed_backends("x11,*");
    if (!gtk_init_check(nullptr, nullptr))
        fw::fatal("cannot open the display");
}

Backend::~Backend()
{
    m_trays.clear();
    for (auto const& label : std::vector(m_order))
        (void)destroy_window(label);
    if (m_notify_ready)
        notify_uninit();
}

int Backend::run(std::function<void()> on_ready)
{
    m_main_thread = std::this_thread::get_id();
    m_exit_code.reset();
    post(std::move(on_ready));
    // exit() may come before the loop runs (from on_ready, say): then the loop ends at once.
    if (!m_exit_code)
        gtk_main();
    return m_exit_code.value_or(0);
}

void Backend::exit(int code)
{
    if (!on_main_thread()) {
        post([this, code] { exit(code); });
        return;
    }
    if (m_exit_code)
        return;
    m_exit_code = code;
    if (gtk_main_level() > 0)
        gtk_main_quit();
}

void Backend::post(std::function<void()> task)
{
    // g_idle_add is safe from any thread and always queues, also on the main thread.
    g_idle_add_full(G_PRIORITY_DEFAULT, run_task, new Task(std::move(task)), delete_task);
}

}
