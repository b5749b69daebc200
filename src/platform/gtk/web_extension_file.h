#pragma once

// Writing the page extension, carried inside the program, to a folder the engine may load it from.

#include "framework/result.h"

#include <filesystem>
#include <string_view>

namespace gtk {

// The name the extension is written under.
inline constexpr char const* WEB_EXTENSION_FILE = "page-ipc.so";

// Puts the page extension's bytes in a folder of their own under parent, named by their content
// ("lumivane-web-extension-" + first 16 hex digits of their SHA-256), as "page-ipc.so", and answers that folder.
// A file already there with the same bytes is kept (a second start writes nothing).
[[nodiscard]] fw::Result<std::filesystem::path> place_web_extension(
    std::filesystem::path const& parent, std::string_view bytes);

}
