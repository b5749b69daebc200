/*
 * Checks what decides whether a downloaded update may be installed. Minisign keys and signature
 * files are read, with signatures made by a signing tool and by libsodium directly. The update
 * manifest is read with its entry for this platform. The trusted comment must bind version and
 * platform and be newer than the running version. The ELF identity of a program is read and
 * compared with the running one. Error messages quote outside text only as a short excerpt. verify
 * chains key reading, signature reading and verification, and prefixes the stage that failed.
 */
#include "framework/components/updater_manifest.h"
#include "framework/components/updater_release.h"
#include "framework/elf_header.h"
#include "framework/minisign.h"
#include "framework/utf8.h"
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <sodium.h>
#include <span>

namespace {

using testing_support::base64;
using testing_support::MinisignTool;
using testing_support::SodiumKey;
using testing_support::TempDir;
using testing_support::write_bytes;

// The manifests and comments below name this platform; the readers take it as given.
std::string const TARGET = "linux-x86_64";

// Views the string's bytes without copying; the span is good only while text lives unchanged.
std::span<uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
}

// On success it returns the trusted comment, which the tests compare with what was signed. A
// reading failure is prefixed "key:" or "signature:", while verification errors pass through as
// they are.
fw::Result<std::string> verify(std::string const& key_text, std::string const& signature_text, std::string const& data)
{
    auto key = fw::read_minisign_key(key_text);
    if (!key)
        return fw::error("key: " + key.error());
    auto signature = fw::read_minisign_signature(signature_text);
    if (!signature)
        return fw::error("signature: " + signature.error());
    return fw::verify_minisign(*key, *signature, bytes_of(data));
}

// Replaces the line at index in text (lines ended by "\n").
std::string with_line(std::string const& text, size_t index, std::string const& line)
{
    // Each newline-ended line is copied or swapped in turn, so "a\nb\n" with index 1 and "x"
    // becomes "a\nx\n". An index past the last line leaves the text as it was.
    std::string out;
    size_t start = 0;
    for (size_t i = 0; start < text.size(); ++i) {
        size_t end = text.find('\n', start);
        out += (i == index ? line : text.substr(start, end - start)) + "\n";
        start = end + 1;
    }
    return out;
}

std::string line_of(std::string const& text, size_t index)
{
    size_t start = 0;
    for (size_t i = 0; i < index; ++i)
        start = text.find('\n', start) + 1;
    return text.substr(start, text.find('\n', start) - start);
}

class MinisignToolSignatures : public ::testing::Test {
protected:
    void SetUp() override
    {
        package = std::string("\x7f"
                              "ELF",
                      4)
            + std::string(5000, 'x') + "the program";
        write_bytes(dir.path() / "package", package);
    }
    TempDir dir;
    MinisignTool tool;
    std::string package;
};

TEST_F(MinisignToolSignatures, BothFormsOfTheToolVerify)
{
    // With legacy false the tool makes a prehashed signature, with true one over the raw bytes, as
    // the flag read back shows. Both must verify and return the comment that was signed.
    for (bool legacy : { false, true }) {
        auto signature = tool.sign(dir.path() / "package", "version:1.6.0 target:linux-x86_64", legacy);
        auto parsed = fw::read_minisign_signature(signature);
        ASSERT_TRUE(parsed) << parsed.error();
        EXPECT_EQ(parsed->prehashed, !legacy);
        auto comment = verify(tool.public_key(), signature, package);
        ASSERT_TRUE(comment) << "legacy " << legacy << ": " << comment.error();
        EXPECT_EQ(*comment, "version:1.6.0 target:linux-x86_64");
    }
}

TEST_F(MinisignToolSignatures, TamperingIsRefused)
{
    // A second tool with a key of its own, for the wrong-key case.
    MinisignTool other;
    for (bool legacy : { false, true }) {
        auto signature = tool.sign(dir.path() / "package", "version:1.6.0 target:linux-x86_64", legacy);
        auto altered = package;
        // Flipping one bit of the middle byte keeps the size, so only the signature can catch it.
        altered[altered.size() / 2] ^= 1;
        auto global = line_of(signature, 3);
        // The first character of the global signature is set to A or B, whichever it was not, so
        // the line always changes.
        global[0] = global[0] == 'A' ? 'B' : 'A';
        struct Case {
            char const* what;
            std::string key;
            std::string signature;
            std::string data;
            char const* error;
        } const cases[] = {
            { "one byte altered", tool.public_key(), signature, altered, "does not match the package" },
            { "truncated", tool.public_key(), signature, package.substr(0, package.size() - 1), "does not match" },
            { "one byte more", tool.public_key(), signature, package + "x", "does not match" },
            { "empty", tool.public_key(), signature, "", "does not match" },
            { "another key", other.public_key(), signature, package, "made with another key" },
            { "trusted comment changed", tool.public_key(),
                with_line(signature, 2, "trusted comment: version:9.0.0 target:linux-x86_64"), package,
                "trusted comment was altered" },
            { "global signature changed", tool.public_key(), with_line(signature, 3, global), package,
                "trusted comment was altered" },
        };
        // Each case must fail with its phrase. Changing the trusted comment and changing the
        // global signature both read as an altered comment, because the global signature covers
        // the comment.
        for (auto const& c : cases) {
            auto result = verify(c.key, c.signature, c.data);
            ASSERT_FALSE(result) << c.what << " (legacy " << legacy << ") was accepted";
            EXPECT_NE(result.error().find(c.error), std::string::npos) << c.what << ": " << result.error();
        }
    }
}

TEST_F(MinisignToolSignatures, AKeyWithTheSameIdButOtherBytesIsRefused)
{
    auto parsed = fw::read_minisign_key(tool.public_key());
    ASSERT_TRUE(parsed);
    SodiumKey forger;
    std::vector<unsigned char> id(parsed->id.begin(), parsed->id.end());
    // The forger's key is new, but its signature carries the real key's id. The id check therefore
    // passes, and the failure must come from the signature itself: "does not match", not "made
    // with another key".
    auto signature = forger.signature_file(package, "version:1.6.0 target:linux-x86_64", "ED", &id);
    auto result = verify(tool.public_key(), signature, package);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("does not match"), std::string::npos) << result.error();
}

TEST(MinisignFiles, SodiumMadeSignaturesOfBothAlgorithmsVerify)
{
    SodiumKey key;
    for (char const* algorithm : { "ED", "Ed" }) {
        auto result
            = verify(key.public_key_file(), key.signature_file("data", "version:1.0.1 target:x", algorithm), "data");
        ASSERT_TRUE(result) << algorithm << ": " << result.error();
        // The algorithm byte is part of what is checked: a hash signed as the legacy form fails.
        std::string other = std::string(algorithm) == "ED" ? "Ed" : "ED";
        auto signature = key.signature_file("data", "c", algorithm);
        auto line = line_of(signature, 1);
        // A signature line decodes to 74 bytes: two algorithm bytes, the key id and the signature.
        // Only the first two bytes are swapped to the other form before encoding again.
        std::string raw(74, '\0');
        size_t length = 0;
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(raw.data()), raw.size(), line.data(), line.size(),
                      nullptr, &length, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
        raw.replace(0, 2, other);
        EXPECT_FALSE(verify(key.public_key_file(), with_line(signature, 1, base64(raw)), "data")) << algorithm;
    }
}

TEST(MinisignFiles, MalformedSignatureFilesAreRefused)
{
    SodiumKey key;
    auto good = key.signature_file("data", "version:1.0.1 target:x");
    ASSERT_TRUE(fw::read_minisign_signature(good));
    std::string raw(2, 'E');
    raw += "x" + std::string(71, 'a');
    // Each case breaks one thing in an otherwise good four-line file. The three-line text keeps
    // everything up to the newline before the last line, found by searching back from the byte
    // before the final newline.
    struct Case {
        char const* what;
        std::string text;
    } const cases[] = {
        { "empty", "" },
        { "three lines", good.substr(0, good.rfind('\n', good.size() - 2) + 1) },
        { "five lines", good + "extra\n" },
        { "no untrusted comment", with_line(good, 0, "comment: x") },
        { "signature not base64", with_line(good, 1, "!!!!") },
        { "signature too short", with_line(good, 1, base64(std::string(73, 'E'))) },
        { "signature too long", with_line(good, 1, base64(std::string(75, 'E'))) },
        { "unknown algorithm", with_line(good, 1, base64("Ex" + std::string(72, 'a'))) },
        { "no trusted comment", with_line(good, 2, "version:1.0.1 target:x") },
        { "global signature short", with_line(good, 3, base64(std::string(63, 'a'))) },
        { "global signature with trailing text", with_line(good, 3, line_of(good, 3) + " x") },
        { "NUL byte", with_line(good, 2, std::string("trusted comment: a\0b", 20)) },
        { "comment too long", with_line(good, 2, "trusted comment: " + std::string(1025, 'a')) },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(fw::read_minisign_signature(c.text)) << c.what;
}

TEST(MinisignFiles, MalformedPublicKeysAreRefused)
{
    SodiumKey key;
    auto good = key.public_key_file();
    ASSERT_TRUE(fw::read_minisign_key(good));
    // The decoded key line is rebuilt from its parts. Cutting it to 41 bytes makes it short, and
    // writing D over the second byte turns Ed into ED, which a public key may not use.
    std::string raw
        = "Ed" + std::string(key.id.begin(), key.id.end()) + std::string(key.public_key.begin(), key.public_key.end());
    std::string other_algorithm = raw;
    other_algorithm[1] = 'D';
    struct Case {
        char const* what;
        std::string text;
    } const cases[] = {
        { "empty", "" },
        { "one line", line_of(good, 1) + "\n" },
        { "three lines", good + "x\n" },
        { "not base64", with_line(good, 1, "RW???") },
        { "short", with_line(good, 1, base64(raw.substr(0, 41))) },
        { "not Ed25519", with_line(good, 1, base64(other_algorithm)) },
    };
    for (auto const& c : cases)
        EXPECT_FALSE(fw::read_minisign_key(c.text)) << c.what;
}

// This platform's entry carries an HTTPS URL and a base64 signature. Another platform's entry sits
// beside it and does not show up in the result.
constexpr char const* MANIFEST = R"({
  "version": "1.6.0",
  "pub_date": "2026-12-01T09:30:00Z",
  "notes": "Faster start",
  "platforms": {
    "linux-x86_64": { "url": "https://releases.example/lumivane-1.6.0", "signature": "c2lnbmF0dXJl" },
    "windows-x86_64": { "url": "https://releases.example/x.msi", "signature": "eA==" }
  }
})";

TEST(UpdateManifest, ReadsTheEntryOfThisPlatform)
{
    // Only the entry named by TARGET is taken. The version is kept both as text and as a parsed
    // value, and the signature comes back decoded from base64.
    auto manifest = fw::read_update_manifest(MANIFEST, TARGET);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(manifest->version_text, "1.6.0");
    EXPECT_EQ(manifest->version, *fw::Version::parse("1.6.0"));
    EXPECT_EQ(manifest->pub_date, "2026-12-01T09:30:00Z");
    EXPECT_EQ(manifest->notes, "Faster start");
    EXPECT_EQ(manifest->url, "https://releases.example/lumivane-1.6.0");
    EXPECT_EQ(manifest->signature, "signature");
}

TEST(UpdateManifest, RefusesWhatItCannotTrust)
{
    // Replaces the first match and expects one to exist, so a mistyped case fails here instead of
    // quietly testing the unchanged manifest.
    auto replace = [](std::string const& from, std::string const& to) {
        std::string text = MANIFEST;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // 200 open brackets with none closed are not JSON, whatever the depth limit.
    std::string nested(200, '[');
    struct Case {
        std::string text;
        char const* error;
    } const cases[] = {
        { "", "not JSON" },
        { "<html>404</html>", "not JSON" },
        { "[1]", "not a JSON object" },
        { nested, "not JSON" },
        { std::string(fw::MAX_MANIFEST_BYTES + 1, ' '), "larger than" },
        { replace(R"("version": "1.6.0",)", ""), "no \"version\"" },
        { replace(R"("1.6.0")", "160"), "\"version\" is not a text" },
        { replace(R"("1.6.0")", R"("1.6")"), "not a semantic version" },
        { replace(R"("1.6.0")", R"("v1.6.0")"), "not a semantic version" },
        { replace(R"("2026-12-01T09:30:00Z")", R"("yesterday")"), "not an RFC 3339" },
        { replace(R"("2026-12-01T09:30:00Z")", R"("2026-13-01T09:30:00Z")"), "not an RFC 3339" },
        { replace(R"("pub_date": "2026-12-01T09:30:00Z",)", ""), "no \"pub_date\"" },
        { replace(R"("notes": "Faster start",)", ""), "no \"notes\"" },
        { replace(R"("Faster start")", "null"), "\"notes\" is not a text" },
        { replace(R"("linux-x86_64")", R"("linux-aarch64")"), "no package for linux-x86_64" },
        { replace(R"("https://releases.example/lumivane-1.6.0")", R"("http://releases.example/lumivane-1.6.0")"),
            "not an HTTPS URL" },
        { replace(R"("https://releases.example/lumivane-1.6.0")", R"("https:///x")"), "not an HTTPS URL" },
        { replace(R"("https://releases.example/lumivane-1.6.0")", R"("https://a b/x")"), "not an HTTPS URL" },
        { replace(R"("https://releases.example/lumivane-1.6.0")", R"("file:///usr/bin/sh")"), "not an HTTPS URL" },
        { replace(R"("signature": "c2lnbmF0dXJl")", R"("signature": "not base64!")"), "not base64" },
        { replace(R"("signature": "c2lnbmF0dXJl")", R"("signature": "")"), "empty" },
        { replace(R"(, "signature": "c2lnbmF0dXJl")", ""), "no \"platforms.linux-x86_64.signature\"" },
        { replace(R"("notes": "Faster start",)", R"("notes": "a", "notes": "b",)"), "twice" },
        { replace(R"("platforms": {)", R"("platforms": [], "x": {)"), "\"platforms\" is not an object" },
    };
    // Each broken manifest must be refused with its phrase. The cases cover the size cap, the JSON
    // shape, required fields and their types, the semantic version and RFC 3339 date, an HTTPS URL
    // with a host and no space, a non-empty base64 signature, and a key given twice.
    for (auto const& c : cases) {
        auto manifest = fw::read_update_manifest(c.text, TARGET);
        ASSERT_FALSE(manifest) << c.text.substr(0, 200);
        EXPECT_NE(manifest.error().find(c.error), std::string::npos) << manifest.error();
    }
}

TEST(UpdateManifest, AcceptsDateFormsAndIgnoresUnknownKeys)
{
    // Fractional seconds, a lower-case t and numeric offsets are all accepted. An unknown
    // "channel" object is put before "notes" each time and must be skipped.
    for (char const* date : { "2026-12-01T09:30:00.123Z", "2026-12-01t09:30:00+02:00", "2026-12-01T09:30:00-05:30" }) {
        std::string text = MANIFEST;
        // 20 is the length of the date being replaced.
        text.replace(text.find("2026-12-01T09:30:00Z"), 20, date);
        text.replace(text.find("\"notes\""), 0, "\"channel\": {\"beta\": true}, ");
        EXPECT_TRUE(fw::read_update_manifest(text, TARGET)) << date;
    }
}

TEST(ReleaseComment, BindsVersionAndPlatform)
{
    auto manifest = fw::read_update_manifest(MANIFEST, TARGET);
    ASSERT_TRUE(manifest);
    struct Case {
        char const* comment;
        char const* running;
        char const* error; // nullptr: accepted
    } const cases[] = {
        { "version:1.6.0 target:linux-x86_64", "1.5.3", nullptr },
        { "timestamp:1700000000\tfile:lumivane\tversion:1.6.0\ttarget:linux-x86_64", "1.5.3", nullptr },
        { "target:linux-x86_64 version:1.6.0", "1.6.0-rc.1", nullptr },
        { "version:1.5.0 target:linux-x86_64", "1.5.3", "signed as version 1.5.0, not 1.6.0" },
        { "version:1.6.0 target:windows-x86_64", "1.5.3", "signed for windows-x86_64" },
        { "version:1.6.0", "1.5.3", "does not name" },
        { "target:linux-x86_64", "1.5.3", "does not name" },
        { "timestamp:1700000000 file:lumivane hashed", "1.5.3", "does not name" },
        { "version:1.6.0 version:1.6.0 target:linux-x86_64", "1.5.3", "twice" },
        { "version:1.6.0 target:linux-x86_64 target:linux-x86_64", "1.5.3", "twice" },
        { "version:1.6.0x target:linux-x86_64", "1.5.3", "signed as version 1.6.0x" },
        { "version:1.6.0 target:linux-x86_64", "1.6.0", "not newer than 1.6.0" },
        { "version:1.6.0 target:linux-x86_64", "2.0.0", "not newer" },
    };
    // The comment must name version and target once each, in either order, among other fields
    // split by spaces or tabs. The version must equal the manifest's and be newer than the running
    // one, and a pre-release of the same version counts as older.
    for (auto const& c : cases) {
        auto result = fw::check_release_comment(c.comment, *manifest, TARGET, *fw::Version::parse(c.running));
        if (!c.error) {
            EXPECT_TRUE(result) << c.comment << ": " << result.error();
            continue;
        }
        ASSERT_FALSE(result) << c.comment << " was accepted";
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.comment << ": " << result.error();
    }
}

// The first bytes of an ELF file: identification, type (executable) and machine.
std::string elf_header(uint8_t word_class, uint8_t byte_order, uint16_t machine)
{
    // With 16 identification bytes, 2 + 2 for type and machine and 44 zeros, the header is 64
    // bytes. The value 0x0102 would be written 02 01 little-endian and 01 02 big-endian.
    std::string header = "\x7f"
                         "ELF";
    header += char(word_class);
    header += char(byte_order);
    header += char(EV_CURRENT);
    header.resize(EI_NIDENT, '\0');
    bool big = byte_order == ELFDATA2MSB;
    auto add16 = [&](uint16_t value) {
        char low = char(value & 0xff), high = char(value >> 8);
        header += big ? high : low;
        header += big ? low : high;
    };
    add16(ET_EXEC);
    add16(machine);
    return header + std::string(44, '\0');
}

TEST(ElfIdentity, IsReadFromTheHeaderInItsOwnByteOrder)
{
    struct Case {
        char const* what;
        std::string bytes;
        fw::ElfIdentity identity; // machine 0: refused
        char const* error;
    } const cases[] = {
        { "x86_64", elf_header(ELFCLASS64, ELFDATA2LSB, EM_X86_64), { ELFCLASS64, ELFDATA2LSB, EM_X86_64 }, nullptr },
        { "aarch64", elf_header(ELFCLASS64, ELFDATA2LSB, EM_AARCH64), { ELFCLASS64, ELFDATA2LSB, EM_AARCH64 },
            nullptr },
        { "i386", elf_header(ELFCLASS32, ELFDATA2LSB, EM_386), { ELFCLASS32, ELFDATA2LSB, EM_386 }, nullptr },
        { "big-endian ppc64", elf_header(ELFCLASS64, ELFDATA2MSB, EM_PPC64), { ELFCLASS64, ELFDATA2MSB, EM_PPC64 },
            nullptr },
        { "only the identity's bytes", elf_header(ELFCLASS64, ELFDATA2LSB, EM_X86_64).substr(0, 20),
            { ELFCLASS64, ELFDATA2LSB, EM_X86_64 }, nullptr },
        { "a script", "#!/bin/sh\necho hi\n", {}, "not an ELF program" },
        { "empty", "", {}, "not an ELF program" },
        { "cut short", elf_header(ELFCLASS64, ELFDATA2LSB, EM_X86_64).substr(0, 19), {}, "cut short" },
        { "no word size", elf_header(ELFCLASSNONE, ELFDATA2LSB, EM_X86_64), {}, "no word size" },
        { "no byte order", elf_header(ELFCLASS64, 7, EM_X86_64), {}, "no byte order" },
    };
    // 20 bytes, through the machine field, are enough, while 19 are cut short. Text without the
    // ELF magic, even an empty one, is "not an ELF program". An unknown class or byte order byte
    // gets its own message.
    for (auto const& c : cases) {
        auto identity = fw::read_elf_identity(c.bytes);
        if (c.error) {
            ASSERT_FALSE(identity) << c.what;
            EXPECT_NE(identity.error().find(c.error), std::string::npos) << c.what << ": " << identity.error();
            continue;
        }
        ASSERT_TRUE(identity) << c.what << ": " << identity.error();
        EXPECT_EQ(*identity, c.identity) << c.what;
    }
}

TEST(ElfIdentity, AProgramForAnotherMachineIsRefusedSayingHow)
{
    fw::ElfIdentity const here { ELFCLASS64, ELFDATA2LSB, EM_X86_64 };
    struct Case {
        fw::ElfIdentity program;
        char const* error; // nullptr: the same machine
    } const cases[] = {
        { here, nullptr },
        { { ELFCLASS64, ELFDATA2LSB, EM_AARCH64 }, "a program for aarch64 and this one is for x86_64" },
        { { ELFCLASS32, ELFDATA2LSB, EM_X86_64 }, "a 32-bit program and this one is 64-bit" },
        { { ELFCLASS64, ELFDATA2MSB, EM_X86_64 }, "a big-endian program and this one is little-endian" },
        { { ELFCLASS64, ELFDATA2LSB, 4242 }, "a program for machine 4242" },
    };
    // Each case differs from here in one field. The message names the program's machine, word size
    // or byte order next to this one's, and names an unknown machine by its number.
    for (auto const& c : cases) {
        auto same = fw::check_same_machine(c.program, here);
        if (!c.error) {
            EXPECT_TRUE(same) << same.error();
            continue;
        }
        ASSERT_FALSE(same) << c.error;
        EXPECT_NE(same.error().find(c.error), std::string::npos) << same.error();
    }
}

TEST(UpdateTarget, IsNamedFromTheProcessor)
{
    struct Case {
        fw::ElfIdentity identity;
        char const* target;
    } const cases[] = {
        { { ELFCLASS64, ELFDATA2LSB, EM_X86_64 }, "linux-x86_64" },
        { { ELFCLASS64, ELFDATA2LSB, EM_AARCH64 }, "linux-aarch64" },
        { { ELFCLASS32, ELFDATA2LSB, EM_386 }, "linux-i686" },
        { { ELFCLASS32, ELFDATA2LSB, EM_ARM }, "linux-armv7" },
        { { ELFCLASS64, ELFDATA2LSB, EM_RISCV }, "linux-riscv64" },
        { { ELFCLASS64, ELFDATA2LSB, EM_PPC64 }, "linux-ppc64le" },
        { { ELFCLASS64, ELFDATA2MSB, EM_S390 }, "linux-s390x" },
        { { ELFCLASS64, ELFDATA2LSB, 4242 }, "linux-machine4242-64le" },
    };
    // Known machines map to fixed names. An unknown one falls back to its number, word size and
    // byte order, as in linux-machine4242-64le.
    for (auto const& c : cases)
        EXPECT_EQ(fw::update_target_for(c.identity), c.target);
}

TEST(UpdateTarget, IsThatOfTheRunningProgram)
{
    // The identity read from the running program must equal the one fixed at build time, and
    // UPDATE_TARGET must follow from it. Only on x86_64 builds is the exact name checked.
    auto running = fw::running_elf_identity();
    ASSERT_TRUE(running) << running.error();
    EXPECT_EQ(fw::build_elf_identity(), *running);
    EXPECT_EQ(fw::UPDATE_TARGET, fw::update_target_for(*running));
#if defined(__x86_64__) && defined(__LP64__)
    EXPECT_EQ(fw::UPDATE_TARGET, "linux-x86_64");
#endif
}

TEST(Excerpt, CutsLongTextAtACharacter)
{
    std::string e_acute;
    for (int i = 0; i < 100; ++i)
        e_acute += "\xC3\xA9";
    struct Case {
        char const* what;
        std::string text;
        std::string excerpt;
    } const cases[] = {
        { "empty", "", "" },
        { "short", "1.6.0", "1.6.0" },
        { "exactly the limit", std::string(80, 'x'), std::string(80, 'x') },
        { "one past the limit", std::string(81, 'x'), std::string(80, 'x') + "\xE2\x80\xA6" },
        { "900 KB", std::string(900 * 1024, 'x'), std::string(80, 'x') + "\xE2\x80\xA6" },
        { "two-byte characters", e_acute, e_acute.substr(0, 160) + "\xE2\x80\xA6" },
        { "ill-formed bytes",
            "a\xFF"
            "b\xC3",
            "a\xEF\xBF\xBD"
            "b\xEF\xBF\xBD" },
    };
    // Text up to 80 characters passes unchanged. Longer text is cut to 80 characters and gets a
    // three-byte mark, so 100 two-byte characters are cut at byte 160. Each ill-formed byte
    // becomes one three-byte sequence, so every result is valid UTF-8.
    for (auto const& c : cases) {
        auto cut = fw::excerpt(c.text);
        EXPECT_EQ(cut, c.excerpt) << c.what;
        EXPECT_TRUE(fw::is_valid_utf8(cut)) << c.what;
    }
}

TEST(UpdateErrors, QuoteOutsideTextOnlyInPart)
{
    std::string const huge(900 * 1024, '9');
    // Twice in one manifest, within its size limit.
    std::string const large_key(400 * 1024, 'k');
    std::string long_semver = "1.0.0-" + std::string(900 * 1024, 'a');
    auto replace = [](std::string const& from, std::string const& to) {
        std::string text = MANIFEST;
        return text.replace(text.find(from), from.size(), to);
    };
    auto manifest_error = [](std::string const& text) {
        auto manifest = fw::read_update_manifest(text, TARGET);
        return manifest ? std::string("accepted") : manifest.error();
    };
    auto good = fw::read_update_manifest(MANIFEST, TARGET);
    ASSERT_TRUE(good);
    auto comment_error = [&](std::string const& comment) {
        auto bound = fw::check_release_comment(comment, *good, TARGET, *fw::Version::parse("1.5.3"));
        return bound ? std::string("accepted") : bound.error();
    };
    // A 1.0.0 pre-release is older than 1.5.3, so the install is refused as not newer, and the
    // message must quote the 900 KB version.
    auto older = *good;
    older.version_text = long_semver;
    older.version = *fw::Version::parse(long_semver);
    auto not_newer = fw::download_and_install_update(
        fw::UpdaterSettings {}, older, *fw::Version::parse("1.5.3"), "/nonexistent", fw::FetchOptions {});

    struct Case {
        char const* what;
        std::string error;
        char const* says;
    } const cases[] = {
        { "version", manifest_error(replace(R"("1.6.0")", "\"" + huge + "\"")), "is not a semantic version" },
        { "date", manifest_error(replace(R"("2026-12-01T09:30:00Z")", "\"" + huge + "\"")), "is not an RFC 3339" },
        { "key given twice",
            manifest_error(replace(R"("notes")", "\"" + large_key + "\": 1, \"" + large_key + "\": 2, \"notes\"")),
            "twice" },
        { "signed version", comment_error("version:" + huge + " target:linux-x86_64"), "signed as version" },
        { "signed platform", comment_error("version:1.6.0 target:" + huge), "signed for" },
        { "update not newer", not_newer ? std::string("accepted") : not_newer.error(), "is not newer than 1.5.3" },
    };
    // Each error must keep its phrase, stay under 200 bytes and carry the excerpt's cut mark,
    // which shows the outside text was quoted only in part.
    for (auto const& c : cases) {
        EXPECT_NE(c.error.find(c.says), std::string::npos) << c.what << ": " << c.error.substr(0, 300);
        EXPECT_LT(c.error.size(), 200u) << c.what;
        EXPECT_NE(c.error.find("\xE2\x80\xA6"), std::string::npos) << c.what << ": " << c.error.substr(0, 300);
    }
}

}
