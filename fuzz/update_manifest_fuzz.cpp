// A release manifest as the updater reads it, then the signature file it carries and the release its
// trusted comment names. Bytes after the first NUL (which JSON text cannot hold) are a trusted
// comment of their own, checked against the manifest read or a fixed one.
#include "framework/components/updater_manifest.h"
#include "framework/minisign.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view TARGET = "linux-x86_64";

// Whether text has "name:value" as one of its whitespace-separated fields.
bool has_field(std::string_view text, std::string const& field)
{
    for (size_t at = text.find(field); at != std::string_view::npos; at = text.find(field, at + 1)) {
        size_t end = at + field.size();
        bool starts = at == 0 || text[at - 1] == ' ' || text[at - 1] == '\t';
        bool ends = end == text.size() || text[end] == ' ' || text[end] == '\t';
        if (starts && ends)
            return true;
    }
    return false;
}

void check_comment(std::string_view comment, fw::UpdateManifest const& manifest, fw::Version const& running)
{
    if (!fw::check_release_comment(comment, manifest, TARGET, running))
        return;
    // Accepted only for this release, this platform and a newer version.
    if (!has_field(comment, "version:" + manifest.version_text) || !has_field(comment, "target:" + std::string(TARGET))
        || !(manifest.version > running))
        std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    static auto const running = *fw::Version::parse("1.5.3");
    static auto const fixed = *fw::read_update_manifest(
        R"({"version": "1.6.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "",
            "platforms": {"linux-x86_64": {"url": "https://releases.example/x", "signature": "eA=="}}})",
        TARGET);

    std::string_view bytes(reinterpret_cast<char const*>(data), size);
    auto nul = bytes.find('\0');
    auto manifest = fw::read_update_manifest(bytes.substr(0, nul), TARGET);
    if (manifest) {
        auto parsed = fw::Version::parse(manifest->version_text);
        std::string_view url = manifest->url;
        if (!parsed || !(*parsed == manifest->version) || url.size() < 9 || url.substr(5, 3) != "://")
            std::abort();
        if (auto signature = fw::read_minisign_signature(manifest->signature))
            check_comment(signature->trusted_comment, *manifest, running);
    }
    if (nul != std::string_view::npos)
        check_comment(bytes.substr(nul + 1), manifest ? *manifest : fixed, running);
    return 0;
}
