/*
 * Brings the main window forward on a second launch. show_main_window re-posts itself to the main
 * thread when it is called from another thread, so the window work runs only there.
 */
#include "program/second_launch.h"

namespace lumivane {

void show_main_window(fw::App& app)
{
    if (!app.on_main_thread()) {
        app.post([&app] { show_main_window(app); });
        return;
    }
    if (auto panel = app.get_window("panel"))
        (void)panel->hide();
    if (auto main = app.get_window("main")) {
        (void)main->show();
        (void)main->unminimize();
        (void)main->set_focus();
    }
}

void on_second_instance(fw::App& app, std::vector<std::string> const&, std::string const&)
{
    show_main_window(app);
}

}
