#pragma once

#include "framework/elf_header.h"
#include "framework/result.h"
#include "framework/semver.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace fw {

// The platform key of programs of this identity in the release manifest and in signed trusted
// comments: "linux-x86_64", "linux-aarch64" …
std::string update_target_for(ElfIdentity const& identity);
// This build's platform key, named from the processor it is built for.
inline std::string const UPDATE_TARGET = update_target_for(build_elf_identity());
// Larger manifests are refused before they are read.
inline constexpr size_t MAX_MANIFEST_BYTES = 1024 * 1024;

// What the release manifest offers for one platform (docs/updates.md).
struct UpdateManifest {
    Version version;
    std::string version_text;
    std::string pub_date;
    std::string notes;
    std::string url;
    // The text of the package's minisign signature file.
    std::string signature;
};

// Reads the manifest strictly: a JSON object with "version" (a semantic version), "pub_date"
// (RFC 3339), "notes" (text) and "platforms", whose entry for target holds an HTTPS "url" and the
// base64 "signature". Keys given twice, wrong types and missing fields are refused; keys it does not
// know are ignored, so that later manifests can add some.
[[nodiscard]] Result<UpdateManifest> read_update_manifest(std::string_view bytes, std::string_view target);

// The trusted comment of a package's signature binds the release: whitespace-separated
// "name:value" fields, of which "version" must be the manifest's version and "target" this
// build's platform, each given once; the version must also be newer than the running one. Other
// fields (minisign's timestamp, file) are allowed.
[[nodiscard]] Result<void> check_release_comment(
    std::string_view trusted_comment, UpdateManifest const& manifest, std::string_view target, Version const& running);

}
