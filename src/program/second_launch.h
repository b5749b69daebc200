#pragma once

#include "framework/app.h"

#include <string>
#include <vector>

namespace lumivane {

// Hides the panel, then shows, unminimizes and focuses the main window; failures are ignored.
// Any thread: off the main thread the work is posted to it.
void show_main_window(fw::App& app);

// The running instance's answer to a second launch: bring the main window forward.
void on_second_instance(fw::App& app, std::vector<std::string> const& args, std::string const& cwd);

}
