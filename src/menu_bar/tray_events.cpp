#include "menu_bar/tray_events.h"

#include "program/second_launch.h"
#include "menu_bar/panel_window.h"

namespace lumivane {

void on_tray_icon_event(fw::App& app, fw::TrayEvent const& event)
{
    // The release of the left button: the press, the other buttons and the pointer's comings and
    // goings leave the panel alone, and the platform opens the menu on a right click.
    if (event.kind != fw::TrayEvent::Kind::Click)
        return;
    if (event.button != fw::MouseButton::Left)
        return;
    if (event.state != fw::ButtonState::Up)
        return;
    toggle_panel(app, event.rect);
}

void on_tray_menu_event(fw::App& app, std::string const& id)
{
    if (id == "open")
        show_main_window(app);
    else if (id == "quit")
        app.exit(0);
}

}
