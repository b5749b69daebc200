#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lumivane {

// Bytes as text: every invalid UTF-8 sequence becomes U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// The running executable's full path as text; nothing when it cannot be had.
std::optional<std::string> executable_path_text();

// A packaged (store) install lies below the protected folder of packaged programs: the path,
// lower-cased in ASCII only, contains "\windowsapps\".
bool is_store_install_path(std::string_view path_text);
// The test for the running executable; false when its path cannot be had.
bool is_store_install();

// The application user model id of a packaged install: the install folder's name split at every
// "_" (the package full name), its first and last piece joined by "_", then "!Lumivane". Nothing
// when the folder has no name or fewer than 5 pieces.
std::optional<std::string> store_app_id(std::string_view executable_path_text);

// Whether the system's package manager looks after this executable: it lies under /usr, or the
// user may not write its folder.
bool installed_by_package_manager(std::filesystem::path const& executable);

// Who updates this install: true for packaged installs and those of the package manager.
bool is_managed_install();

}
