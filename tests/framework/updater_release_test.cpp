/*
 * Tests the release functions directly, without a host: find_update fetches and reads the
 * manifest, and download_and_install_update fetches the package, checks it and puts it in place of
 * the installed program. The Release fixture signs a package, writes a manifest naming it, and
 * holds the settings, fetch options, running version and executable path that both calls share.
 * manifest() and install_update() chain the two calls the way an updater would. publish keeps the
 * latest signature in a member that write_manifest then embeds, so the order of publish, any
 * tampering, then write_manifest decides what a test serves. Failing cases check the error text
 * and that the old program is still alone in its directory.
 */
#include "framework/components/updater_release.h"
#include "framework/elf_header.h"
#include "support/release_server.h"
#include "support/release_signing.h"

#include <gtest/gtest.h>

#include <elf.h>
#include <functional>
#include <sys/stat.h>

namespace {

// A trusted comment naming the release and this build's platform.
std::string signed_as(char const* version)
{
    // The refusal cases for version 1.5.0 and for windows-x86_64 depend on the version and target
    // being read from text in exactly this form.
    return std::string("version:") + version + " target:" + fw::UPDATE_TARGET;
}

using testing_support::base64;
using testing_support::MinisignTool;
using testing_support::read_bytes;
using testing_support::ReleaseServer;
using testing_support::SodiumKey;
using testing_support::TempDir;
using testing_support::write_bytes;

// Programs for this machine, as far as their headers tell.
std::string const OLD_PROGRAM = testing_support::program_header() + "the program as it runs";
// About 3 MiB of filler (3 * 1024 * 1024 bytes) plus a closing marker, so the install moves a
// sizable file and the progress totals have a real size to match.
std::string const NEW_PROGRAM
    = testing_support::program_header() + std::string(3 * 1024 * 1024, 'n') + "the new program";

// A release server with a signed 1.6.0 package and its manifest, and an installed 1.5.3 program.
class Release : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The key must parse before anything else; an ASSERT in SetUp stops the test if it does
        // not.
        auto key = fw::read_minisign_key(tool.public_key());
        ASSERT_TRUE(key) << key.error();
        settings.key = *key;
        settings.endpoint = server.url("/latest.json");
        fetch.ca_file = server.ca_file();
        fetch.stall_seconds = 2;
        executable = install.path() / "lumivane";
        write_bytes(executable, OLD_PROGRAM);
        ::chmod(executable.c_str(), 0750);
        publish("package", NEW_PROGRAM, signed_as("1.6.0"));
        write_manifest("1.6.0", "/package");
    }

    // Puts bytes on the server under name and answers their signature file.
    std::string publish(
        std::string const& name, std::string const& bytes, std::string const& comment, bool legacy = false)
    {
        write_bytes(server.root() / name, bytes);
        // Stores the signature in the member so the next write_manifest embeds it; legacy asks the
        // tool for the older signature form.
        signature = tool.sign(server.root() / name, comment, legacy);
        return signature;
    }

    void write_manifest(std::string const& version, std::string const& path)
    {
        // Embeds whatever signature holds at this moment, so a test can swap it for another key's
        // signature, a forged one or malformed text between publish and this call.
        write_bytes(server.root() / "latest.json",
            R"({"version": ")" + version + R"(", "pub_date": "2026-12-01T09:30:00Z", "notes": "n", "platforms": {)"
                + R"(")" + fw::UPDATE_TARGET + R"(": {"url": ")" + server.url(path) + R"(", "signature": ")"
                + base64(signature) + R"("}}})");
    }

    fw::Result<fw::UpdateManifest> manifest()
    {
        // find_update answers a result holding an optional: a failed fetch or read passes its
        // error through, and an empty optional becomes the error "no update".
        auto found = fw::find_update(settings, running, fetch);
        if (!found)
            return fw::error(found.error());
        if (!*found)
            return fw::error("no update");
        return **found;
    }

    fw::Result<void> install_update()
    {
        auto offered = manifest();
        if (!offered)
            return fw::error(offered.error());
        // The manifest that was just found is passed on unchanged, together with the same
        // settings, running version and fetch options.
        return fw::download_and_install_update(settings, *offered, running, executable, fetch);
    }

    TempDir install;
    ReleaseServer server;
    MinisignTool tool;
    fw::UpdaterSettings settings;
    fw::FetchOptions fetch;
    fw::Version running = *fw::Version::parse("1.5.3");
    std::filesystem::path executable;
    std::string signature;
};

// Against the running 1.5.3, only strictly greater versions count: build metadata does not make
// the same version newer, and a pre-release of it is not newer either.
TEST_F(Release, ChecksAnswerNewerVersionsOnly)
{
    struct Case {
        char const* offered;
        bool update;
    } const cases[] = { { "1.6.0", true }, { "1.5.4", true }, { "1.5.3", false }, { "1.5.3+build.7", false },
        { "1.5.3-rc.1", false }, { "1.4.9", false }, { "10.0.0", true } };
    for (auto const& c : cases) {
        write_manifest(c.offered, "/package");
        auto found = fw::find_update(settings, running, fetch);
        ASSERT_TRUE(found) << c.offered << ": " << found.error();
        EXPECT_EQ(found->has_value(), c.update) << c.offered;
        if (c.update) {
            // When there is an update, version_text keeps the manifest's text as it was written.
            EXPECT_EQ((*found)->version_text, c.offered);
        }
    }
}

TEST_F(Release, FailedChecksSayWhy)
{
    // Serves HTML under a .json name, so the failure comes from parsing and not from the status.
    write_bytes(server.root() / "html.json", "<html>oops</html>");
    struct Case {
        std::string endpoint;
        char const* error;
    } const cases[] = {
        { server.url("/missing.json"), "status 404" },
        { server.url("/status/500"), "status 500" },
        { server.url("/html.json"), "not JSON" },
        { server.url("/redirect-http/latest.json"), "not HTTPS" },
        { server.url("/reset"), "could not be fetched" },
        { server.url("/stall"), "did not answer in time" },
        { server.url("/endless"), "larger than" },
        { "http://127.0.0.1:1/latest.json", "not HTTPS" },
    };
    // Each bad endpoint must fail with its own reason: an HTTP status, a body that is not JSON, a
    // redirect to or URL with plain http, a reset connection, a stall, or an endless body over the
    // size limit.
    for (auto const& c : cases) {
        settings.endpoint = c.endpoint;
        auto found = fw::find_update(settings, running, fetch);
        ASSERT_FALSE(found) << c.endpoint;
        EXPECT_NE(found.error().find(c.error), std::string::npos) << c.endpoint << ": " << found.error();
    }
    // A redirect that stays on HTTPS, unlike the plain-http one above, is followed.
    settings.endpoint = server.url("/redirect/latest.json");
    EXPECT_TRUE(fw::find_update(settings, running, fetch)) << "an HTTPS redirect is followed";
}

TEST_F(Release, AServerOutsideTheTrustedCertificatesIsRefused)
{
    // Without the test CA file, the local server's certificate is not trusted, and the error must
    // say it was a certificate problem.
    fetch.ca_file.reset();
    auto found = fw::find_update(settings, running, fetch);
    ASSERT_FALSE(found);
    EXPECT_NE(found.error().find("certificate"), std::string::npos) << found.error();
}

TEST_F(Release, InstallsTheSignedPackageInPlaceOfTheProgram)
{
    size_t announced = 0, received = 0, starts = 0;
    // on_start is called once with the announced length, and on_chunk with each chunk's size; both
    // must come to the full package size.
    fetch.on_start = [&](std::optional<uint64_t> length) {
        ++starts;
        announced = length.value_or(0);
    };
    fetch.on_chunk = [&](size_t size) { received += size; };
    auto installed = install_update();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_bytes(executable), NEW_PROGRAM);
    struct stat info { };
    ASSERT_EQ(::stat(executable.c_str(), &info), 0);
    // Only the permission bits are compared, so the replaced program must keep 0750 and not take a
    // default mode.
    EXPECT_EQ(info.st_mode & 0777, 0750u) << "the program keeps its permissions";
    EXPECT_EQ(starts, 1u);
    EXPECT_EQ(announced, NEW_PROGRAM.size());
    EXPECT_EQ(received, NEW_PROGRAM.size());
    // Exactly one entry in the install directory, so no download or staging file may be left
    // behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.path()), {}), 1)
        << "nothing is left beside the program";
}

TEST_F(Release, TheLegacySignatureFormInstallsToo)
{
    // Republishes the same package with a signature in the legacy form, which must verify like the
    // current one.
    publish("package", NEW_PROGRAM, signed_as("1.6.0"), true);
    write_manifest("1.6.0", "/package");
    auto installed = install_update();
    ASSERT_TRUE(installed) << installed.error();
    EXPECT_EQ(read_bytes(executable), NEW_PROGRAM);
}

// A processor other than this one.
fw::ElfIdentity const HERE = fw::build_elf_identity();
// A machine code that differs from this build's: x86-64 if this build is AArch64, otherwise
// AArch64.
uint16_t const OTHER_MACHINE = HERE.machine == EM_AARCH64 ? EM_X86_64 : EM_AARCH64;

// The new program with its header's word size, byte order and processor replaced.
std::string with_header(uint16_t machine, uint8_t word_class, uint8_t byte_order)
{
    auto program = NEW_PROGRAM;
    // EI_CLASS and EI_DATA index the word size and byte order in the ELF identity bytes.
    program[EI_CLASS] = char(word_class);
    program[EI_DATA] = char(byte_order);
    bool big = byte_order == ELFDATA2MSB;
    // Bytes 18 and 19 hold the two-byte e_machine field in the header's byte order; for EM_X86_64
    // (62) in little-endian, byte 18 is 62 and byte 19 is 0.
    program[18] = char(big ? machine >> 8 : machine & 0xff);
    program[19] = char(big ? machine & 0xff : machine >> 8);
    return program;
}

TEST_F(Release, NothingUntrustedIsInstalled)
{
    auto altered = NEW_PROGRAM;
    // Flipping the low bit of one byte keeps the length the same, so only the signature can catch
    // the change; the next case appends a byte instead.
    altered[1000] ^= 1;
    MinisignTool other;
    SodiumKey sodium;
    struct Case {
        char const* what;
        std::function<void()> prepare;
        char const* error;
    } const cases[] = {
        { "one byte altered", [&] { write_bytes(server.root() / "package", altered); },
            "the update's signature does not match the package" },
        { "one byte more", [&] { write_bytes(server.root() / "package", NEW_PROGRAM + "x"); }, "does not match" },
        { "truncated by the server", [&] { write_manifest("1.6.0", "/truncated/package"); },
            "could not be downloaded" },
        { "signed with another key",
            [&] {
                // The other tool's key is not the one in settings, so this signature is refused
                // for its key even though it covers the right package.
                signature = other.sign(server.root() / "package", signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "another key" },
        { "signed for an older version",
            [&] {
                publish("package", NEW_PROGRAM, signed_as("1.5.0"));
                write_manifest("1.6.0", "/package");
            },
            "signed as version 1.5.0" },
        { "signed for another platform",
            [&] {
                publish("package", NEW_PROGRAM, "version:1.6.0 target:windows-x86_64");
                write_manifest("1.6.0", "/package");
            },
            "signed for windows-x86_64" },
        { "signed without naming the release",
            [&] {
                publish("package", NEW_PROGRAM, "timestamp:1 file:package");
                write_manifest("1.6.0", "/package");
            },
            "does not name" },
        { "malformed signature",
            [&] {
                signature = "untrusted comment: x\nnot a signature\n";
                write_manifest("1.6.0", "/package");
            },
            "signature is malformed" },
        { "forged trusted comment",
            [&] {
                // Rewrites the trusted comment after signing; it still names 1.6.0 and this target
                // but no longer matches the signature made over the original comment.
                auto at = signature.find("\ntrusted comment: ") + 1;
                signature.replace(at, signature.find('\n', at) - at, "trusted comment: " + signed_as("1.6.0") + " x:y");
                write_manifest("1.6.0", "/package");
            },
            "trusted comment was altered" },
        { "not a program",
            [&] {
                // A shell script that is properly signed and names the release, so only the check
                // of the program header can reject it.
                publish("package", "#!/bin/sh\necho hi\n", signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "not a program" },
        { "built for another processor",
            [&] {
                // Only the processor field is changed, so the error must name the other processor.
                publish("package", with_header(OTHER_MACHINE, HERE.word_class, HERE.byte_order), signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "not a program for this system: it is a program for " },
        { "a build of another word size",
            [&] {
                publish("package",
                    with_header(HERE.machine, HERE.word_class == ELFCLASS64 ? ELFCLASS32 : ELFCLASS64, HERE.byte_order),
                    signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "-bit program and this one is" },
        { "a build of another byte order",
            [&] {
                publish("package",
                    with_header(
                        HERE.machine, HERE.word_class, HERE.byte_order == ELFDATA2LSB ? ELFDATA2MSB : ELFDATA2LSB),
                    signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "-endian program and this one is" },
        { "missing package", [&] { write_manifest("1.6.0", "/gone"); }, "status 404" },
        { "stalled download", [&] { write_manifest("1.6.0", "/stall"); }, "did not answer in time" },
        { "redirect to plain http", [&] { write_manifest("1.6.0", "/redirect-http/package"); }, "not HTTPS" },
        { "sodium key with a foreign id",
            [&] {
                // Signed directly with a raw sodium key, whose key id does not match the
                // configured key, so the key itself is refused.
                signature = sodium.signature_file(NEW_PROGRAM, signed_as("1.6.0"));
                write_manifest("1.6.0", "/package");
            },
            "another key" },
    };
    // Every case starts from a freshly published good package and manifest, then spoils one thing,
    // so one case's damage never carries into the next.
    for (auto const& c : cases) {
        publish("package", NEW_PROGRAM, signed_as("1.6.0"));
        write_manifest("1.6.0", "/package");
        c.prepare();
        auto installed = install_update();
        ASSERT_FALSE(installed) << c.what << " was installed";
        EXPECT_NE(installed.error().find(c.error), std::string::npos) << c.what << ": " << installed.error();
        EXPECT_EQ(read_bytes(executable), OLD_PROGRAM) << c.what;
        // Each refusal must also leave no partial download beside the program.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(install.path()), {}), 1) << c.what;
    }
}

TEST_F(Release, APackageLargerThanTheLimitIsRefusedWhileItDownloads)
{
    write_manifest("1.6.0", "/endless");
    auto offered = manifest();
    ASSERT_TRUE(offered) << offered.error();
    // The last argument caps the package at 1024 * 1024 bytes; the endless path never finishes, so
    // the cap has to stop the download while it is still running.
    auto installed = fw::download_and_install_update(settings, *offered, running, executable, fetch, 1024 * 1024);
    ASSERT_FALSE(installed);
    EXPECT_NE(installed.error().find("larger than"), std::string::npos) << installed.error();
    EXPECT_EQ(read_bytes(executable), OLD_PROGRAM);
}

TEST(UpdaterSettings, TheConfiguredFormIsRead)
{
    SodiumKey key;
    // The configured form lists endpoints as an array and pubkey as the base64 of a public key
    // file; an unrelated windows section does not stop the read.
    fw::Json good = { { "endpoints", { "https://releases.example/latest.json" } },
        { "pubkey", base64(key.public_key_file()) }, { "windows", { { "installMode", "passive" } } } };
    auto settings = fw::read_updater_settings(&good);
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_EQ(settings->endpoint, "https://releases.example/latest.json");
    // The decoded key bytes must equal the raw public key that the sodium helper holds.
    EXPECT_TRUE(std::equal(key.public_key.begin(), key.public_key.end(), settings->key.key.begin()));

    struct Case {
        char const* what;
        fw::Json value;
    } const cases[] = {
        { "not an object", fw::Json::array() },
        { "no endpoints", { { "pubkey", base64(key.public_key_file()) } } },
        { "empty endpoints", { { "endpoints", fw::Json::array() }, { "pubkey", base64(key.public_key_file()) } } },
        { "plain http", { { "endpoints", { "http://x/latest.json" } }, { "pubkey", base64(key.public_key_file()) } } },
        { "no key", { { "endpoints", { "https://x/latest.json" } } } },
        { "key not base64", { { "endpoints", { "https://x/latest.json" } }, { "pubkey", "@@" } } },
        { "key not a key file", { { "endpoints", { "https://x/latest.json" } }, { "pubkey", base64("hello") } } },
    };
    // Each malformed form must be refused: wrong shape, missing or empty endpoints, a plain http
    // endpoint, or a key that is missing, not base64, or not a key file.
    for (auto const& c : cases)
        EXPECT_FALSE(fw::read_updater_settings(&c.value)) << c.what;
}

}
