#pragma once

#include <string_view>

namespace fw {

// Writes the message and a line feed to standard error and stops the process without unwinding.
[[noreturn]] void fatal(std::string_view message);

}
