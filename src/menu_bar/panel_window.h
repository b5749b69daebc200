#pragma once

// The panel: a small borderless window beside the notification-area icon with today's list. It is
// created hidden by worker tasks only; clicks on the icon place, show and hide it.

#include "framework/app.h"

namespace lumivane {

inline constexpr char const* PANEL_LABEL = "panel";
// Sent to every window each time a click shows the panel.
inline constexpr char const* MENUBAR_SHOWN_EVENT = "menubar:shown";

// The options the panel window is made with.
fw::WindowOptions panel_window_options();

// Makes the hidden panel unless it exists; the framework's error when the window cannot be made.
// Worker tasks only: the event loop carries the creation out while the task waits.
[[nodiscard]] fw::Result<void> create_panel_window(fw::App& app);

// A left click on the icon, on the event-loop thread: hides a shown panel, else places it beside
// the icon and shows it, unless the click is the one that just took the focus from it. Without a
// panel it hands creation to a task. Without the icon (a click that waited while the feature was
// switched off) it does nothing. Every window operation is best effort.
void toggle_panel(fw::App& app, fw::PhysicalRect icon);

// The task a click starts when there is no panel: creates it while the icon exists, then has the
// event loop toggle it. A failed creation loses that click; the next one tries again.
void open_panel_later(fw::App& app, fw::PhysicalRect icon);

// What open_panel_later posts back to the event loop.
void toggle_panel_on_main_thread(fw::App& app, fw::PhysicalRect icon);

}
