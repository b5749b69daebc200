/*
 * Parses minisign public-key and signature text into fixed-size records and checks a signature
 * over data with libsodium's Ed25519. Both readers refuse NUL bytes, require an exact line count
 * and bounded comment lines, and insist that each base64 line decodes to exactly the expected byte
 * count. verify_minisign takes a key and a signature read this way and compares key ids. It then
 * checks the data signature and the global signature, and answers the trusted comment only when
 * both pass.
 */
#include "framework/minisign.h"

#include <cstring>
#include <sodium.h>
#include <vector>

namespace fw {

namespace {

// minisign itself refuses longer comments.
constexpr size_t MAX_COMMENT = 1024;
constexpr std::string_view UNTRUSTED = "untrusted comment: ";
constexpr std::string_view TRUSTED = "trusted comment: ";

// sodium_init answers 0 on first success, 1 when already initialised and -1 on failure; the
// function-local static runs it once and keeps that outcome for every later call.
bool sodium_ready()
{
    static bool const ready = sodium_init() >= 0;
    return ready;
}

// Splits text into lines ended by "\n" (a "\r" before it is dropped); a last line without one
// counts too.
std::vector<std::string_view> split_lines(std::string_view text)
{
    // Trace: "a\r\nb" gives "a" and "b"; "a\n" gives only "a", since the loop stops once text is
    // empty; "a\n\n" gives "a" and "", so a blank trailing line changes the count the readers
    // check; empty text gives no lines.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Result<std::vector<uint8_t>> decode_base64(std::string_view text, size_t expected, char const* what)
{
    // Room past expected lets a slightly longer decode finish so the length test refuses it; a
    // decode needing more room makes the call itself fail.
    std::vector<uint8_t> bytes(expected + 3);
    size_t length = 0;
    char const* end = nullptr;
    // Given an end pointer, libsodium stops at the first character it cannot parse instead of
    // failing, so end must reach the text's end or trailing junk would pass.
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
            sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size() || length != expected)
        return error(std::string("the ") + what + " is not valid base64 of " + std::to_string(expected) + " bytes");
    bytes.resize(length);
    return bytes;
}

bool has_nul(std::string_view text)
{
    return text.find('\0') != std::string_view::npos;
}

}

Result<MinisignKey> read_minisign_key(std::string_view text)
{
    if (has_nul(text))
        return error("the public key holds a NUL byte");
    auto lines = split_lines(text);
    if (lines.size() != 2)
        return error("the public key is not two lines");
    if (!lines[0].starts_with(UNTRUSTED) || lines[0].size() > UNTRUSTED.size() + MAX_COMMENT)
        return error("the public key does not start with an untrusted comment");
    // 42 bytes: the two-byte "Ed" tag, the 8-byte key id at offset 2 and the 32-byte Ed25519 key
    // at offset 10.
    auto bytes = decode_base64(lines[1], 42, "public key");
    if (!bytes)
        return error(bytes.error());
    if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd')
        return error("the public key is not an Ed25519 key");
    MinisignKey key;
    std::memcpy(key.id.data(), bytes->data() + 2, 8);
    std::memcpy(key.key.data(), bytes->data() + 10, 32);
    return key;
}

Result<MinisignSignature> read_minisign_signature(std::string_view text)
{
    if (has_nul(text))
        return error("the signature holds a NUL byte");
    auto lines = split_lines(text);
    if (lines.size() != 4)
        return error("the signature is not four lines");
    if (!lines[0].starts_with(UNTRUSTED) || lines[0].size() > UNTRUSTED.size() + MAX_COMMENT)
        return error("the signature does not start with an untrusted comment");
    // 74 bytes: a two-byte algorithm tag, the 8-byte key id at offset 2 and the 64-byte signature
    // at offset 10.
    auto bytes = decode_base64(lines[1], 74, "signature");
    if (!bytes)
        return error(bytes.error());
    MinisignSignature signature;
    if ((*bytes)[0] == 'E' && (*bytes)[1] == 'D')
        signature.prehashed = true;
    else if ((*bytes)[0] == 'E' && (*bytes)[1] == 'd')
        signature.prehashed = false;
    else
        return error("the signature's algorithm is unknown");
    std::memcpy(signature.key_id.data(), bytes->data() + 2, 8);
    std::memcpy(signature.signature.data(), bytes->data() + 10, 64);
    if (!lines[2].starts_with(TRUSTED) || lines[2].size() > TRUSTED.size() + MAX_COMMENT)
        return error("the signature has no trusted comment");
    // The prefix is stripped here, and verify_minisign appends exactly this stripped text after
    // the signature bytes, so the global signature must cover the comment without its prefix.
    signature.trusted_comment = std::string(lines[2].substr(TRUSTED.size()));
    auto global = decode_base64(lines[3], 64, "global signature");
    if (!global)
        return error(global.error());
    std::memcpy(signature.global_signature.data(), global->data(), 64);
    return signature;
}

Result<std::string> verify_minisign(
    MinisignKey const& key, MinisignSignature const& signature, std::span<uint8_t const> data)
{
    if (!sodium_ready())
        return error("the signature check could not start");
    if (signature.key_id != key.id)
        return error("the signature was made with another key");
    bool valid;
    if (signature.prehashed) {
        // Unkeyed crypto_generichash with its 64-byte maximum output is BLAKE2b-512, the digest an
        // "ED" signature covers.
        std::array<uint8_t, crypto_generichash_BYTES_MAX> digest {};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        valid = crypto_sign_verify_detached(signature.signature.data(), digest.data(), digest.size(), key.key.data())
            == 0;
    } else {
        valid = crypto_sign_verify_detached(signature.signature.data(), data.data(), data.size(), key.key.data()) == 0;
    }
    if (!valid)
        return error("the signature does not match the package");
    // The 64 signature bytes followed by the comment bytes: a trusted comment moved onto another
    // valid signature fails here.
    std::vector<uint8_t> signed_comment(signature.signature.begin(), signature.signature.end());
    signed_comment.insert(signed_comment.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
    if (crypto_sign_verify_detached(
            signature.global_signature.data(), signed_comment.data(), signed_comment.size(), key.key.data())
        != 0)
        return error("the signature's trusted comment was altered");
    return signature.trusted_comment;
}

}
