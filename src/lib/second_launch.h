#pragma once

#include "framework/app.h"

#include <string>
#include <vector>

namespace lumivane {

// Hides the panel, then shows, unminimizes and focuses the main window; failures are ignored.
void show_main_window(fw::App& app);

// The running instance's answer to a second launch.
void on_second_instance(fw::App& app, std::vector<std::string> const& args, std::string const& cwd);

}
