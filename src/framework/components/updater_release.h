#pragma once

#include "framework/components/updater_manifest.h"
#include "framework/https_fetch.h"
#include "framework/json.h"
#include "framework/minisign.h"
#include "framework/result.h"
#include "framework/semver.h"

#include <filesystem>
#include <optional>
#include <string>

namespace fw {

// Larger packages are refused while they download.
inline constexpr size_t MAX_PACKAGE_BYTES = 512u * 1024 * 1024;

// The updater's part of the application configuration.
struct UpdaterSettings {
    // The release manifest's address.
    std::string endpoint;
    MinisignKey key;
};

// Reads {"endpoints": [url, …], "pubkey": base64 of a minisign public key file}; the first
// endpoint is the manifest's address and must be HTTPS.
[[nodiscard]] Result<UpdaterSettings> read_updater_settings(Json const* settings);

// Fetches and reads the manifest; nothing when it offers no version newer than running. The size
// limits of fetch are replaced by the manifest's and the package's.
[[nodiscard]] Result<std::optional<UpdateManifest>> find_update(
    UpdaterSettings const& settings, Version const& running, FetchOptions const& fetch);

// Downloads the manifest's package, checks its signature with the configured key and the release
// its trusted comment names, and only then puts it in place of the executable. Nothing downloaded
// touches the disk before the check.
[[nodiscard]] Result<void> download_and_install_update(UpdaterSettings const& settings, UpdateManifest const& manifest,
    Version const& running, std::filesystem::path const& executable, FetchOptions const& fetch,
    size_t max_package_bytes = MAX_PACKAGE_BYTES);

// Checks package against the manifest's signature and release, as the install does.
[[nodiscard]] Result<void> verify_update_package(UpdaterSettings const& settings, UpdateManifest const& manifest,
    Version const& running, std::string const& package);

// Replaces the executable at path with contents: written beside it, flushed to the disk, made
// executable and renamed over it, so that the path holds the old or the new program, never a part.
[[nodiscard]] Result<void> replace_executable(std::filesystem::path const& path, std::string const& contents);

// The running executable's path, symlinks resolved.
[[nodiscard]] Result<std::filesystem::path> running_executable();

}
