/*
 * Reads the updater's configuration, finds a newer release in the manifest, and puts its package
 * in place of the running executable. read_updater_settings yields the manifest address and the
 * minisign key. find_update fetches and reads the manifest under its own size and time limits.
 * download_and_install_update checks the version again and downloads the package into memory. It
 * hands the package to verify_update_package (signature, trusted comment, ELF identity) and writes
 * it with replace_executable only once all checks pass. running_executable supplies the path that
 * gets replaced.
 */
#include "framework/components/updater_release.h"

#include "framework/atomic_file.h"
#include "framework/elf_header.h"
#include "framework/utf8.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <span>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

namespace {

// find_update sets this in place of any total timeout the caller gave, unlike the package's limit,
// which only caps the caller's.
constexpr long MANIFEST_TIMEOUT_SECONDS = 60;
// A large package on a slow line; a stalled one ends much sooner through the stall limit.
constexpr long PACKAGE_TIMEOUT_SECONDS = 60 * 60;

}

Result<UpdaterSettings> read_updater_settings(Json const* settings)
{
    if (!settings || !settings->is_object())
        return error("the updater is not configured");
    auto endpoints = settings->find("endpoints");
    if (endpoints == settings->end() || !endpoints->is_array() || endpoints->empty() || !(*endpoints)[0].is_string())
        return error("the updater has no release manifest address");
    UpdaterSettings out;
    out.endpoint = (*endpoints)[0].get<std::string>();
    if (!out.endpoint.starts_with("https://"))
        return error("the updater's release manifest address is not HTTPS");
    auto pubkey = settings->find("pubkey");
    if (pubkey == settings->end() || !pubkey->is_string())
        return error("the updater has no public key");
    auto const& text = pubkey->get_ref<std::string const&>();
    // Base64 decodes to fewer bytes than its text, so the text's length is always enough room;
    // length receives the real count and the buffer is trimmed to it after decoding.
    std::string decoded(text.size(), '\0');
    size_t length = 0;
    char const* end = nullptr;
    // The end check refuses a key with anything after its base64, such as a trailing newline,
    // since decoding then stops short of the text's end.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(), text.data(), text.size(),
            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return error("the updater's public key is not base64");
    decoded.resize(length);
    auto key = read_minisign_key(decoded);
    if (!key)
        return error("the updater's public key: " + key.error());
    out.key = *key;
    return out;
}

Result<std::optional<UpdateManifest>> find_update(
    UpdaterSettings const& settings, Version const& running, FetchOptions const& fetch)
{
    // The caller's options are copied, and its start and chunk callbacks are cleared so they do
    // not run for the manifest.
    FetchOptions options = fetch;
    options.max_bytes = MAX_MANIFEST_BYTES;
    options.total_timeout_seconds = MANIFEST_TIMEOUT_SECONDS;
    options.on_start = nullptr;
    options.on_chunk = nullptr;
    auto body = https_get(settings.endpoint, options);
    if (!body)
        return error("the release manifest could not be fetched: " + body.error());
    auto manifest = read_update_manifest(*body, UPDATE_TARGET);
    if (!manifest)
        return error(manifest.error());
    // An equal or older version is not an error: running 1.2.0 with a manifest offering 1.2.0
    // gives an empty result.
    if (!(manifest->version > running))
        return std::optional<UpdateManifest>();
    return std::optional<UpdateManifest>(std::move(*manifest));
}

Result<void> verify_update_package(
    UpdaterSettings const& settings, UpdateManifest const& manifest, Version const& running, std::string const& package)
{
    auto signature = read_minisign_signature(manifest.signature);
    if (!signature)
        return error("the update's signature is malformed: " + signature.error());
    // The package is verified as raw bytes; the trusted comment is returned only when the
    // signature matches the configured key.
    auto comment = verify_minisign(settings.key, *signature,
        std::span<uint8_t const>(reinterpret_cast<uint8_t const*>(package.data()), package.size()));
    if (!comment) {
        // "the signature does not match the package" names the update's signature here.
        auto text = comment.error();
        // The 13 characters are the length of "the signature", which is replaced as a whole.
        if (text.starts_with("the signature"))
            text.replace(0, 13, "the update's signature");
        return error(text);
    }
    // The manifest's version and the target are accepted only once a signed comment names them
    // too.
    auto bound = check_release_comment(*comment, manifest, UPDATE_TARGET, running);
    if (!bound)
        return error(bound.error());
    // Only a program for the processor, word size and byte order of the running one goes in its
    // place: a signed archive or page by mistake does not, nor a build for another machine.
    return check_runs_here(package, "the update's package");
}

Result<void> download_and_install_update(UpdaterSettings const& settings, UpdateManifest const& manifest,
    Version const& running, std::filesystem::path const& executable, FetchOptions const& fetch,
    size_t max_package_bytes)
{
    // Checked before any download, so a manifest handed in directly cannot start a downgrade.
    if (!(manifest.version > running))
        return error(
            "the update's version " + excerpt(manifest.version_text) + " is not newer than " + running.to_string());
    FetchOptions options = fetch;
    options.max_bytes = max_package_bytes;
    // A caller's shorter limit is kept: 600 seconds stays 600, while 0 or 7200 becomes 3600.
    if (options.total_timeout_seconds == 0 || options.total_timeout_seconds > PACKAGE_TIMEOUT_SECONDS)
        options.total_timeout_seconds = PACKAGE_TIMEOUT_SECONDS;
    // The whole package is held in memory, up to max_package_bytes.
    auto package = https_get(manifest.url, options);
    if (!package)
        return error("the update could not be downloaded: " + package.error());
    auto verified = verify_update_package(settings, manifest, running, *package);
    if (!verified)
        return error(verified.error());
    return replace_executable(executable, *package);
}

Result<void> replace_executable(std::filesystem::path const& path, std::string const& contents)
{
    struct stat info { };
    if (::stat(path.c_str(), &info) != 0)
        return error(path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return error(path.string() + " is not a file");
    // The new program keeps who may run it, and its owner may always run it.
    mode_t mode = (info.st_mode & 0777) | S_IRUSR | S_IWUSR | S_IXUSR;
    // Masking with 0777 drops setuid, setgid and sticky bits; a 0644 file becomes 0744, while 0755
    // stays 0755.
    auto replaced = replace_file(path, contents, mode, Durability::PowerLoss);
    if (!replaced)
        return error("the update could not be installed: " + replaced.error());
    // The rename itself reaches the disk with the folder.
    int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder is ignored, because the new program is already in place
    // by then.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

Result<std::filesystem::path> running_executable()
{
    std::error_code failed;
    // The kernel's link names the executable's file with symlinks already resolved.
    auto path = std::filesystem::read_symlink("/proc/self/exe", failed);
    if (failed)
        return error("the running program's path cannot be read: " + failed.message());
    return path;
}

}
