#pragma once

#include "framework/scope.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace fw {

class App;

// The base folders by the numbers pages use for them (the path component's numbering).
enum class BaseDirectory : int {
    Audio = 1,
    Cache = 2,
    Config = 3,
    Data = 4,
    LocalData = 5,
    Document = 6,
    Download = 7,
    Picture = 8,
    Public = 9,
    Video = 10,
    Resource = 11,
    Temp = 12,
    AppConfig = 13,
    AppData = 14,
    AppLocalData = 15,
    AppCache = 16,
    AppLog = 17,
    Desktop = 18,
    Executable = 19,
    Font = 20,
    Home = 21,
    Runtime = 22,
    Template = 23,
};

// The folder of a base directory number; nothing for an unknown number or a folder this system
// does not have.
std::optional<std::filesystem::path> base_directory(App& app, int number);

// The folder variables of path scopes: "$DOWNLOAD", "$DOCUMENT", "$DESKTOP", "$APPCACHE" and the
// other base directories, named in upper case without separators.
FolderLookup scope_folders(App& app);

}
