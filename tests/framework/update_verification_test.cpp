#include "framework/components/updater_manifest.h"
#include "framework/minisign.h"
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include <sodium.h>
#include <span>

namespace {

using testing_support::base64;
using testing_support::MinisignTool;
using testing_support::SodiumKey;
using testing_support::TempDir;
using testing_support::write_bytes;

std::span<uint8_t const> bytes_of(std::string const& text)
{
    return { reinterpret_cast<uint8_t const*>(text.data()), text.size() };
}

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
    MinisignTool other;
    for (bool legacy : { false, true }) {
        auto signature = tool.sign(dir.path() / "package", "version:1.6.0 target:linux-x86_64", legacy);
        auto altered = package;
        altered[altered.size() / 2] ^= 1;
        auto global = line_of(signature, 3);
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
    auto manifest = fw::read_update_manifest(MANIFEST, fw::UPDATE_TARGET);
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
    auto replace = [](std::string const& from, std::string const& to) {
        std::string text = MANIFEST;
        auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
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
    for (auto const& c : cases) {
        auto manifest = fw::read_update_manifest(c.text, fw::UPDATE_TARGET);
        ASSERT_FALSE(manifest) << c.text.substr(0, 200);
        EXPECT_NE(manifest.error().find(c.error), std::string::npos) << manifest.error();
    }
}

TEST(UpdateManifest, AcceptsDateFormsAndIgnoresUnknownKeys)
{
    for (char const* date : { "2026-12-01T09:30:00.123Z", "2026-12-01t09:30:00+02:00", "2026-12-01T09:30:00-05:30" }) {
        std::string text = MANIFEST;
        text.replace(text.find("2026-12-01T09:30:00Z"), 20, date);
        text.replace(text.find("\"notes\""), 0, "\"channel\": {\"beta\": true}, ");
        EXPECT_TRUE(fw::read_update_manifest(text, fw::UPDATE_TARGET)) << date;
    }
}

TEST(ReleaseComment, BindsVersionAndPlatform)
{
    auto manifest = fw::read_update_manifest(MANIFEST, fw::UPDATE_TARGET);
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
    for (auto const& c : cases) {
        auto result
            = fw::check_release_comment(c.comment, *manifest, fw::UPDATE_TARGET, *fw::Version::parse(c.running));
        if (!c.error) {
            EXPECT_TRUE(result) << c.comment << ": " << result.error();
            continue;
        }
        ASSERT_FALSE(result) << c.comment << " was accepted";
        EXPECT_NE(result.error().find(c.error), std::string::npos) << c.comment << ": " << result.error();
    }
}

}
