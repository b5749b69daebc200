#include "program/window_events.h"

#include "framework/components/deep_link.h"
#include "program/watchdog.h"
#include "program/window_place.h"
#include "menu_bar/menu_bar_state.h"

#include <thread>

namespace lumivane {

namespace {

std::thread g_registration;

}

void handle_window_event(fw::App& app, fw::WindowEvent const& event)
{
    using Kind = fw::WindowEventKind;
    if (event.kind == Kind::CloseRequested && event.label == "main") {
        if (!app.state<MenuBar>().enabled())
            return;
        event.prevent_close();
        if (auto main = app.get_window("main"))
            (void)main->hide();
        app.emit(MENUBAR_HIDDEN_EVENT, nullptr);
        return;
    }
    if (event.kind == Kind::Unfocused && event.label == "panel") {
        auto panel = app.get_window("panel");
        if (!panel)
            return;
        auto visible = panel->is_visible();
        if (!visible || !*visible)
            return;
        (void)panel->hide();
        app.state<MenuBar>().set_last_hidden(MenuBar::Clock::now());
        return;
    }
    if ((event.kind == Kind::Moved || event.kind == Kind::Resized) && event.label == "main") {
        if (auto main = app.get_window("main"))
            save_window_place(app, *main);
    }
}

fw::Result<void> setup_app(fw::App& app)
{
    // Registering the link schemes reads, and may write and flush, two files: it runs beside the
    // first window and page instead of before them, and the run waits for it before it ends.
    finish_setup_writes();
    g_registration = std::thread([&app, schemes = fw::configured_schemes(app.config())] {
        // The first scheme that cannot be registered ends the registration; the program goes on.
        for (auto const& scheme : schemes)
            if (!fw::DeepLink::register_scheme(app, scheme))
                break;
    });
    restore_window_place(app);
    start_watchdog(app);
    return {};
}

void finish_setup_writes()
{
    if (g_registration.joinable())
        g_registration.join();
}

}
