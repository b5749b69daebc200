#pragma once

// Keys and signatures for update tests, made at test time: with the minisign tool itself, so that
// the verifier is checked against its output, and with libsodium for the forms the tool never
// writes. No secret key is kept anywhere but in the test's temporary folder.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

// A temporary folder, removed with everything in it when it goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    std::filesystem::path const& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

std::string read_bytes(std::filesystem::path const& path);
void write_bytes(std::filesystem::path const& path, std::string_view bytes);
std::string base64(std::string_view bytes);
// The first bytes of the running program's file: its ELF header, for test programs that must pass
// for programs of this machine.
std::string program_header();

// A key pair made by `minisign -G` in its own folder.
class MinisignTool {
public:
    MinisignTool();
    // The public key file's text.
    std::string public_key() const;
    // Signs file with `minisign -S` and answers the signature file's text; legacy asks for the
    // old "Ed" form.
    std::string sign(std::filesystem::path const& file, std::string const& trusted_comment, bool legacy = false) const;
    std::filesystem::path const& folder() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

// A key pair made with libsodium, for signatures the tool does not write.
struct SodiumKey {
    SodiumKey();
    std::vector<unsigned char> id;
    std::vector<unsigned char> public_key;
    std::vector<unsigned char> secret_key;

    std::string public_key_file() const;
    // A signature file with the given algorithm bytes ("ED" or "Ed"), key id and comment.
    std::string signature_file(std::string_view data, std::string_view trusted_comment,
        std::string_view algorithm = "ED", std::vector<unsigned char> const* key_id = nullptr) const;
};

}
