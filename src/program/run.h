#pragma once

#include "framework/app.h"
#include "framework/app_context.h"

#include <functional>
#include <memory>
#include <optional>

namespace lumivane {

// What the start-up thread runs; nothing means it ended without a context.
using ContextBuild = std::function<std::optional<fw::AppContext>(fw::WebAssets)>;

inline constexpr size_t CONTEXT_THREAD_STACK = 8 * 1024 * 1024;
inline constexpr int EXIT_NO_CONTEXT = 101;

// Runs body on a new thread with the given stack size and waits for it. Fatal when the thread
// cannot be made.
void run_on_thread_with_stack(size_t stack_bytes, char const* name, std::function<void()> body);

// The host on the given backend: its components in order, the managed state and the hooks.
fw::Builder assemble_host(fw::PlatformPtr platform);

// Runs the built application's event loop; returns the exit status.
int run_app(fw::App& app);

// Assembles the host on the given backend and runs the event loop; returns the exit status.
int run_host(fw::PlatformPtr platform, fw::WebAssets assets, ContextBuild const& build_context);

// The program's start-up: never returns, the process ends with the loop's status.
[[noreturn]] void run(fw::PlatformPtr platform);

}
