#pragma once

// The notification-area icon's handlers: a left click toggles the panel; the menu brings the main
// window forward or ends the program. Both run on the event-loop thread and keep no state.

#include "framework/app.h"

namespace lumivane {

void on_tray_icon_event(fw::App& app, fw::TrayEvent const& event);
void on_tray_menu_event(fw::App& app, std::string const& id);

}
