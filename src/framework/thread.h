#pragma once

#include "framework/result.h"

#include <cstddef>
#include <functional>

namespace fw {

// Whether the starter waits for the thread or lets it run on its own.
enum class ThreadEnd {
    Joined,
    Detached,
};

// Runs body on a new thread with the given stack size and name (at most 15 characters; empty
// leaves the thread unnamed). Joined returns once body has ended; Detached returns at once and
// nobody ever waits for the thread. The error is the system's reason when the thread could not be made.
[[nodiscard]] Result<void> run_thread(size_t stack_bytes, char const* name, ThreadEnd end, std::function<void()> body);

}
