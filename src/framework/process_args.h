#pragma once

#include <string>
#include <vector>

namespace fw {

// The process's command line, the program first, as the system passed it (/proc/self/cmdline).
std::vector<std::string> process_arguments();

// The working directory, or empty text when it cannot be read or is not valid UTF-8.
std::string current_directory_text();

}
