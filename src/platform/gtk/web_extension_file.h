#pragma once

// Writing the page extension, carried inside the program, to a folder the engine may load it from.

#include "framework/result.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace gtk {

// The name the extension is written under.
inline constexpr char const* WEB_EXTENSION_FILE = "page-ipc.so";

// How a folder's entries are looked at: lstat(2), or a stand-in with its answer (0 or an errno).
using LookAt = std::function<int(std::filesystem::path const& path, struct stat& info)>;

// Whether nobody but the user uid and root can change what lies at the absolute path folder, as
// OpenSSH checks its key folders: folder and each folder above it is a folder (no link), owned by
// uid or root, and writable by no one else. A sticky folder, in which only an entry's owner can
// rename it, may be writable by all. Answers why not otherwise.
[[nodiscard]] fw::Result<void> check_safe_folder(
    std::filesystem::path const& folder, uid_t uid, LookAt const& look_at = {});

// Puts the page extension's bytes in a folder of their own under parent, named by their content
// ("lumivane-web-extension-" + first 16 hex digits of their SHA-256), as "page-ipc.so", and answers that
// folder, with no link in its path. The engine loads the file by that path whenever a page process
// starts, so parent must pass check_safe_folder for this user. A file already there with the same
// bytes, only this user's and no one else's link, is kept (a second start writes nothing).
[[nodiscard]] fw::Result<std::filesystem::path> place_web_extension(
    std::filesystem::path const& parent, std::string_view bytes);

}
