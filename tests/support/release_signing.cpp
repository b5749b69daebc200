/*
 * Helpers for update tests: temporary folders, raw file reads and writes, and base64. They also
 * make minisign keys and signatures, either through the minisign command run by shell or built
 * directly with libsodium. Libsodium builds the public key and signature file text by hand, line
 * by line.
 */
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Single-quotes text for the shell, closing, escaping and reopening around each quote: it's
// becomes 'it'\''s'.
std::string quote(std::string const& text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

void run(std::string const& command)
{
    // Output is discarded and stdin is /dev/null, so a tool that asks for input fails instead of
    // waiting; only a normal exit with status 0 passes.
    int status = std::system((command + " >/dev/null 2>&1 </dev/null").c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        ADD_FAILURE() << "command failed: " << command;
}

}

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "lumivane-update-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    if (!made)
        ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::string read_bytes(std::filesystem::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::string program_header()
{
    std::ifstream file("/proc/self/exe", std::ios::binary);
    std::string header(64, '\0');
    file.read(header.data(), std::streamsize(header.size()));
    // Up to 64 bytes; gcount shrinks the string when the file is shorter.
    header.resize(size_t(file.gcount()));
    return header;
}

void write_bytes(std::filesystem::path const& path, std::string_view bytes)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string base64(std::string_view bytes)
{
    // The encoded length counts a terminating NUL, which the resize then drops.
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

MinisignTool::MinisignTool()
{
    auto dir = m_dir.path().string();
    // -W makes the secret key without a password, so the tool needs no input.
    run("minisign -G -W -p " + quote(dir + "/key.pub") + " -s " + quote(dir + "/key.sec"));
}

std::string MinisignTool::public_key() const
{
    return read_bytes(m_dir.path() / "key.pub");
}

std::string MinisignTool::sign(std::filesystem::path const& file, std::string const& trusted_comment, bool legacy) const
{
    auto sig = m_dir.path() / "out.minisig";
    // Removing the old signature first means a failed signing reads an empty file rather than a
    // stale one.
    std::filesystem::remove(sig);
    run(std::string("minisign -S") + (legacy ? " -l" : "") + " -s " + quote((m_dir.path() / "key.sec").string())
        + " -x " + quote(sig.string()) + " -t " + quote(trusted_comment) + " -m " + quote(file.string()));
    return read_bytes(sig);
}

SodiumKey::SodiumKey()
    : id(8)
    , public_key(crypto_sign_PUBLICKEYBYTES)
    , secret_key(crypto_sign_SECRETKEYBYTES)
{
    if (sodium_init() < 0)
        ADD_FAILURE() << "sodium_init failed";
    // An 8-byte random key id; sodium_init must come before randombytes_buf and
    // crypto_sign_keypair.
    randombytes_buf(id.data(), id.size());
    crypto_sign_keypair(public_key.data(), secret_key.data());
}

std::string SodiumKey::public_key_file() const
{
    // The key line is base64 of the two bytes "Ed", then the 8-byte id, then the 32-byte public
    // key.
    std::string raw = "Ed";
    raw.append(id.begin(), id.end());
    raw.append(public_key.begin(), public_key.end());
    return "untrusted comment: minisign public key\n" + base64(raw) + "\n";
}

std::string SodiumKey::signature_file(std::string_view data, std::string_view trusted_comment,
    std::string_view algorithm, std::vector<unsigned char> const* key_id) const
{
    std::vector<unsigned char> message(data.begin(), data.end());
    // With "ED" the signed message is the 64-byte BLAKE2b hash of the data; any other algorithm
    // signs the data itself.
    if (algorithm == "ED") {
        message.resize(crypto_generichash_BYTES_MAX);
        crypto_generichash(message.data(), message.size(), reinterpret_cast<unsigned char const*>(data.data()),
            data.size(), nullptr, 0);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, message.data(), message.size(), secret_key.data());
    std::string line(algorithm);
    // Passing key_id writes a different id into the signature than the key's own.
    auto const& kid = key_id ? *key_id : id;
    line.append(kid.begin(), kid.end());
    line.append(reinterpret_cast<char const*>(signature), sizeof signature);

    // The global signature covers the data signature followed by the trusted comment, so changing
    // the comment breaks it.
    std::vector<unsigned char> global_message(signature, signature + sizeof signature);
    global_message.insert(global_message.end(), trusted_comment.begin(), trusted_comment.end());
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, global_message.data(), global_message.size(), secret_key.data());
    return "untrusted comment: signature\n" + base64(line) + "\ntrusted comment: " + std::string(trusted_comment) + "\n"
        + base64(std::string_view(reinterpret_cast<char const*>(global), sizeof global)) + "\n";
}

}
