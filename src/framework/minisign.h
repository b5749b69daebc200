#pragma once

#include "framework/result.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace fw {

// A minisign public key: its 8-byte key id and the Ed25519 key.
struct MinisignKey {
    std::array<uint8_t, 8> id {};
    std::array<uint8_t, 32> key {};
};

// A minisign signature file, read but not yet checked.
struct MinisignSignature {
    // "ED" signs the BLAKE2b-512 hash of the file; the legacy "Ed" signs the file itself.
    bool prehashed { true };
    std::array<uint8_t, 8> key_id {};
    std::array<uint8_t, 64> signature {};
    std::string trusted_comment;
    // Signs the signature followed by the trusted comment.
    std::array<uint8_t, 64> global_signature {};
};

// Reads a public key file: an "untrusted comment: " line, then the base64 key line.
[[nodiscard]] Result<MinisignKey> read_minisign_key(std::string_view text);
// Reads a signature file: untrusted comment, signature line, "trusted comment: " line, global
// signature line.
[[nodiscard]] Result<MinisignSignature> read_minisign_signature(std::string_view text);

// Checks that the signature was made with key over data, and that its trusted comment is the one
// signed with it. Answers the trusted comment.
[[nodiscard]] Result<std::string> verify_minisign(
    MinisignKey const& key, MinisignSignature const& signature, std::span<uint8_t const> data);

}
