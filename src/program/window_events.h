#pragma once

#include "framework/app.h"

namespace lumivane {

// The event sent to every window when closing the main window hid it instead.
inline constexpr char const* MENUBAR_HIDDEN_EVENT = "menubar:hidden";

// Every window's events: the main window hides instead of closing while the menu-bar feature is
// on, the panel hides when it loses focus, and the main window's placement is saved as it moves.
void handle_window_event(fw::App& app, fw::WindowEvent const& event);

// Once the configured windows exist: registers the link schemes, puts the main window back where
// it was and starts the watchdog.
fw::Result<void> setup_app(fw::App& app);
// Waits for the file writes the setup step started; run_app calls it once the loop has ended.
void finish_setup_writes();

}
