// The same bytes as a minisign public key file and as a signature file; what reads is written out
// again and must read back the same, and a signature is checked against a key of its own id. Lines
// are written back ended by "\r\n": the reader drops one "\r" before a line's end, and a comment may
// end in another.
#include "framework/minisign.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <sodium.h>

namespace {

std::string base64(std::string_view bytes)
{
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);
    return text;
}

template <size_t N> std::string_view view(std::array<uint8_t, N> const& bytes)
{
    return { reinterpret_cast<char const*>(bytes.data()), N };
}

}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    std::string_view text(reinterpret_cast<char const*>(data), size);

    if (auto key = fw::read_minisign_key(text)) {
        auto again = fw::read_minisign_key(
            "untrusted comment: again\r\n" + base64("Ed" + std::string(view(key->id)) + std::string(view(key->key))));
        if (!again || again->id != key->id || again->key != key->key)
            std::abort();
    }

    auto signature = fw::read_minisign_signature(text);
    if (!signature)
        return 0;
    std::string_view comment = signature->trusted_comment;
    if (comment.size() > 1024 || comment.find_first_of(std::string_view("\n\0", 2)) != std::string_view::npos)
        std::abort();
    auto again = fw::read_minisign_signature("untrusted comment: again\r\n"
        + base64(std::string(signature->prehashed ? "ED" : "Ed") + std::string(view(signature->key_id))
            + std::string(view(signature->signature)))
        + "\r\ntrusted comment: " + signature->trusted_comment + "\r\n" + base64(view(signature->global_signature))
        + "\r\n");
    if (!again || again->prehashed != signature->prehashed || again->key_id != signature->key_id
        || again->signature != signature->signature || again->trusted_comment != signature->trusted_comment
        || again->global_signature != signature->global_signature)
        std::abort();
    // The check itself, past the key id: bytes of no signer never verify. The key is a real one (of
    // a fixed seed, whose secret nobody signs with), so that the signature is checked, not refused
    // as a key of small order is.
    static fw::MinisignKey const signer = [] {
        fw::MinisignKey made;
        std::array<uint8_t, crypto_sign_SEEDBYTES> seed {};
        std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secret {};
        if (sodium_init() < 0 || crypto_sign_seed_keypair(made.key.data(), secret.data(), seed.data()) != 0)
            std::abort();
        return made;
    }();
    fw::MinisignKey key = signer;
    key.id = signature->key_id;
    if (fw::verify_minisign(key, *signature, std::span<uint8_t const>(data, size)))
        std::abort();
    return 0;
}
