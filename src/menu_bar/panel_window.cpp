#include "menu_bar/panel_window.h"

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

fw::Result<void> create_panel_window(fw::App& app)
{
    bool exists = false;
    app.run_on_main([&] { exists = app.get_window(PANEL_LABEL).has_value(); });
    if (exists)
        return {};
    // A second creation racing this one is refused by the framework as a duplicate label.
    fw::Result<void> made = fw::error("the event loop has ended");
    app.run_on_main([&] {
        auto window = app.create_window(panel_window_options());
        made = window ? fw::Result<void> {} : fw::Result<void>(fw::error(window.error()));
    });
    return made;
}

void toggle_panel(fw::App& app, fw::PhysicalRect icon)
{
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
    if (!create_panel_window(app))
        return;
    bool exists = false;
    app.run_on_main([&] { exists = app.get_window(PANEL_LABEL).has_value(); });
    if (exists)
        app.post([&app, icon] { toggle_panel_on_main_thread(app, icon); });
}

void toggle_panel_on_main_thread(fw::App& app, fw::PhysicalRect icon)
{
    toggle_panel(app, icon);
}

}
