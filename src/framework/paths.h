#pragma once

#include "framework/desktop.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fw {

using EnvLookup = std::function<std::optional<std::string>(char const*)>;

std::optional<std::string> process_env(char const* name);

// The XDG base and user folders: $XDG_CONFIG_HOME or ~/.config and so on; the user folders
// (Download, Documents …) from $XDG_CONFIG_HOME/user-dirs.dirs, else their usual names below home;
// none for a user folder that is home itself or lies above it.
std::optional<std::filesystem::path> xdg_user_dir(UserDir dir, EnvLookup const& env = process_env);

}
