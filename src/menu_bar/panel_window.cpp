#include "menu_bar/panel_window.h"

#include "menu_bar/menu_bar_commands.h"
#include "menu_bar/menu_bar_state.h"
#include "menu_bar/panel_placement.h"

namespace lumivane {

fw::WindowOptions panel_window_options()
{
    fw::WindowOptions options;
    options.label = PANEL_LABEL;
    options.url = "menubar.html";
    options.title = "Lumivane";
    options.width = PANEL_WIDTH;
    options.height = PANEL_HEIGHT;
    options.resizable = false;
    options.visible = false;
    // The page draws its own rounded card on a clear window.
    options.transparent = true;
    options.decorations = false;
    options.always_on_top = true;
    options.always_on_bottom = false;
    options.visible_on_all_workspaces = true;
    options.skip_taskbar = true;
    options.shadow = true;
    return options;
}

namespace {

// On the event loop: makes the panel unless it exists.
fw::Result<void> make_panel(fw::App& app)
{
    if (app.get_window(PANEL_LABEL))
        return {};
    auto window = app.create_window(panel_window_options());
    return window ? fw::Result<void> {} : fw::Result<void>(fw::error(window.error()));
}

}

fw::Result<void> create_panel_window(fw::App& app)
{
    fw::Result<void> made = fw::error("the event loop has ended");
    app.run_on_main([&] { made = make_panel(app); });
    return made;
}

void toggle_panel(fw::App& app, fw::PhysicalRect icon)
{
    // A click that waited in the queue while the feature was switched off finds no icon: the panel
    // belongs to the icon and is not made again.
    if (!app.find_tray(TRAY_ID))
        return;
    auto panel = app.get_window(PANEL_LABEL);
    if (!panel) {
        app.spawn([&app, icon] { open_panel_later(app, icon); });
        return;
    }
    if (auto visible = panel->is_visible(); visible && *visible) {
        (void)panel->hide();
        return;
    }
    // Taken whatever follows, so that only the click right after a focus-loss hide is swallowed.
    auto last_hidden = app.state<MenuBar>().take_last_hidden();
    if (reopen_blocked(last_hidden, MenuBar::Clock::now()))
        return;
    if (auto position = panel_position(icon, app.monitors()))
        (void)panel->set_position(*position);
    (void)panel->show();
    (void)panel->set_focus();
    app.emit(MENUBAR_SHOWN_EVENT, nullptr);
}

void open_panel_later(fw::App& app, fw::PhysicalRect icon)
{
    // The icon may have gone since the click: then no panel is made for it. The check and the
    // creation are one step on the event loop, so that no switch-off comes between them.
    app.run_on_main([&] {
        if (app.find_tray(TRAY_ID) && make_panel(app))
            app.post([&app, icon] { toggle_panel_on_main_thread(app, icon); });
    });
}

void toggle_panel_on_main_thread(fw::App& app, fw::PhysicalRect icon)
{
    toggle_panel(app, icon);
}

}
