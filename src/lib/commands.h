#pragma once

#include "framework/app.h"

#include <atomic>

namespace lumivane {

// Set once the main window's page has rendered; read by the start-up watchdog.
extern std::atomic<bool> PAGE_READY;

// The program's own commands; false when the name is none of them.
bool dispatch_command(fw::App& app, fw::Invocation& invocation);

}
