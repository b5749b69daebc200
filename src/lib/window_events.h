/*
 * Declares a per-event window hook and a setup hook returning a framework result.
 */
#pragma once

#include "framework/app.h"

namespace lumivane {

void handle_window_event(fw::App& app, fw::WindowEvent const& event);
fw::Result<void> setup_app(fw::App& app);

}
