/*
 * Drives the updater through a host session the way a page would, by calling plugin:updater|check
 * and plugin:updater|download_and_install and reading both the call results and the scripts
 * evaluated in the main page. Each test starts from the fixture: an old program in a temporary
 * install directory, a local release server holding a larger signed package, a manifest pointing
 * at that package, and options that tie the updater to that server, its CA file, the signing
 * tool's public key and a two-second stall limit. A check answers an update with a numeric rid,
 * and every install names that rid. The tests show that only the rid from the latest check
 * installs, that a rid stays usable after a failed install, and that a second install is refused
 * while one runs.
 */
#include "framework/components/updater.h"
#include "support/host_session.h"
#include "support/release_server.h"
#include "support/release_signing.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A trusted comment naming the release and this build's platform.
std::string signed_as(char const* version)
{
    // Builds the trusted comment as version:X target:Y, using the same UPDATE_TARGET that keys the
    // manifest's platforms entry, so the signature covers both the release and the platform it is
    // meant for.
    return std::string("version:") + version + " target:" + fw::UPDATE_TARGET;
}

using testing_support::base64;
using testing_support::HostSession;
using testing_support::MinisignTool;
using testing_support::read_bytes;
using testing_support::ReleaseServer;
using testing_support::TempDir;
using testing_support::write_bytes;

// Programs for this machine, as far as their headers tell.
std::string const OLD_PROGRAM = testing_support::program_header() + "old";
// The 200000 filler bytes give the download a real size, and the first test checks that the
// Progress chunk lengths add up to exactly this length.
std::string const NEW_PROGRAM = testing_support::program_header() + std::string(200000, 'n');

// Members are constructed before SetUp runs, so SetUp can write into the install directory and the
// server root; each test gets fresh ones.
class UpdaterComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_bytes(install.path() / "lumivane", OLD_PROGRAM);
        write_bytes(server.root() / "package", NEW_PROGRAM);
        // Signs the package file as it stands now, so a test that later overwrites the package
        // makes this signature stale.
        auto signature = tool.sign(server.root() / "package", signed_as("1.6.0"));
        // The manifest has one platform entry keyed by UPDATE_TARGET, holding the package URL on
        // the local server and the base64 of the whole signature file, so a check finds an update
        // for this build.
        write_bytes(server.root() / "latest.json",
            R"({"version": "1.6.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "Notes", "platforms": {)"
                + std::string(R"(")") + fw::UPDATE_TARGET + R"(": {"url": ")" + server.url("/package")
                + R"(", "signature": ")" + base64(signature) + R"("}}})");
    }

    fw::UpdaterOptions options()
    {
        fw::UpdaterOptions options;
        options.executable = install.path() / "lumivane";
        options.ca_file = server.ca_file();
        // Two seconds keeps the tests that reach the server's stall path short; the quitting test
        // raises this to a day instead.
        options.stall_seconds = 2;
        fw::UpdaterSettings settings;
        settings.endpoint = server.url("/latest.json");
        // Dereferences without checking, on the expectation that the tool's own public key always
        // reads back as a key.
        settings.key = *fw::read_minisign_key(tool.public_key());
        options.settings = settings;
        return options;
    }

    TempDir install;
    ReleaseServer server;
    MinisignTool tool;
};

// Walks the whole path: a check reporting the new and running versions, the date, the notes and a
// rid, then two refused installs, then a real install whose progress is sent to page callback 7.
TEST_F(UpdaterComponent, ChecksDownloadsAndInstallsWithProgressOnTheChannel)
{
    HostSession host(options());
    host.run([&] {
        auto update = host.call("main", "plugin:updater|check");
        ASSERT_TRUE(update.ok) << update.value;
        EXPECT_EQ(update.value["version"], "1.6.0");
        // The manifest never carries 1.5.3, so currentVersion must come from the running build.
        EXPECT_EQ(update.value["currentVersion"], "1.5.3");
        EXPECT_EQ(update.value["date"], "2026-12-01T09:30:00Z");
        EXPECT_EQ(update.value["body"], "Notes");
        ASSERT_TRUE(update.value["rid"].is_number_unsigned());

        // A rid that no check handed out is refused with advice to check again, and a call with no
        // rid at all gets an error naming the missing field.
        auto unknown = host.call("main", "plugin:updater|download_and_install", { { "rid", 999 }, { "onEvent", 7 } });
        EXPECT_FALSE(unknown.ok);
        EXPECT_THAT(unknown.value.get<std::string>(), testing::HasSubstr("check for updates again"));
        auto no_rid = host.call("main", "plugin:updater|download_and_install", { { "onEvent", 7 } });
        EXPECT_FALSE(no_rid.ok);
        EXPECT_THAT(no_rid.value.get<std::string>(), testing::HasSubstr("rid"));

        auto installed = host.call(
            "main", "plugin:updater|download_and_install", { { "rid", update.value["rid"] }, { "onEvent", 7 } });
        ASSERT_TRUE(installed.ok) << installed.value;
        // By the time the call answers, the program file already holds the new bytes.
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), NEW_PROGRAM);

        // Progress scripts may reach the page after the call has answered, so the platform is
        // pumped until the last evaluated script mentions Finished before any events are read.
        host.platform().pump_until([&] {
            auto const& scripts = host.platform().page("main")->evaluated();
            return !scripts.empty() && scripts.back().find("Finished") != std::string::npos;
        });
        auto const& scripts = host.platform().page("main")->evaluated();
        std::vector<std::string> events;
        size_t received = 0;
        for (auto const& script : scripts) {
            auto open = script.find("runCallback(7, ");
            if (open == std::string::npos)
                continue;
            // Takes the text between the prefix and the last closing parenthesis; 15 is the length
            // of "runCallback(7, ", so for runCallback(7, {...}) the body is just the JSON object.
            auto body = script.substr(open + 15, script.rfind(')') - open - 15);
            auto event = fw::Json::parse(body);
            events.push_back(event["event"]);
            if (event["event"] == "Started") {
                // Started carries the length the server announced, which must be the full package
                // size.
                EXPECT_EQ(event["data"]["contentLength"], NEW_PROGRAM.size());
            }
            if (event["event"] == "Progress")
                received += event["data"]["chunkLength"].get<size_t>();
        }
        // Three or more events with Started first and Finished last means at least one event lies
        // between them, and the summed Progress chunks must equal the package size.
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front(), "Started");
        EXPECT_EQ(events.back(), "Finished");
        EXPECT_EQ(received, NEW_PROGRAM.size());
    });
}

// A package changed after signing must fail verification before anything is written over the
// program.
TEST_F(UpdaterComponent, ATamperedPackageLeavesTheProgramAlone)
{
    auto altered = NEW_PROGRAM;
    // This write comes after SetUp signed the package, so the signature in the manifest no longer
    // matches the bytes served.
    altered[5000] = 'x';
    write_bytes(server.root() / "package", altered);
    HostSession host(options());
    host.run([&] {
        auto update = host.call("main", "plugin:updater|check");
        ASSERT_TRUE(update.ok) << update.value;
        auto installed = host.call(
            "main", "plugin:updater|download_and_install", { { "rid", update.value["rid"] }, { "onEvent", 7 } });
        ASSERT_FALSE(installed.ok);
        EXPECT_THAT(installed.value.get<std::string>(), testing::HasSubstr("does not match the package"));
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), OLD_PROGRAM);
        // The update stays known: the page may try again once the server is mended.
        write_bytes(server.root() / "package", NEW_PROGRAM);
        auto again = host.call(
            "main", "plugin:updater|download_and_install", { { "rid", update.value["rid"] }, { "onEvent", 7 } });
        // The same rid from the earlier check is reused, now against the restored package.
        EXPECT_TRUE(again.ok) << again.value;
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), NEW_PROGRAM);
    });
}

// Each check hands out a new rid, and the earlier one stops being installable; trying it leaves
// the program as it was.
TEST_F(UpdaterComponent, OnlyTheLastCheckFoundCanBeInstalled)
{
    HostSession host(options());
    host.run([&] {
        auto first = host.call("main", "plugin:updater|check");
        auto second = host.call("main", "plugin:updater|check");
        ASSERT_TRUE(first.ok && second.ok) << first.value << second.value;
        EXPECT_NE(first.value["rid"], second.value["rid"]);
        auto stale = host.call("main", "plugin:updater|download_and_install", { { "rid", first.value["rid"] } });
        EXPECT_FALSE(stale.ok);
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), OLD_PROGRAM);
        auto current = host.call("main", "plugin:updater|download_and_install", { { "rid", second.value["rid"] } });
        EXPECT_TRUE(current.ok) << current.value;
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), NEW_PROGRAM);
    });
}

// The manifest points at the server's stall path, so the first install hangs until the stall
// limit, which leaves time to try a second install of the same rid.
TEST_F(UpdaterComponent, ASecondInstallWhileOneRunsIsRefused)
{
    auto signature = tool.sign(server.root() / "package", signed_as("1.6.0"));
    write_bytes(server.root() / "latest.json",
        R"({"version": "1.6.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "", "platforms": {)" + std::string(R"(")")
            + fw::UPDATE_TARGET + R"(": {"url": ")" + server.url("/stall") + R"(", "signature": ")" + base64(signature)
            + R"("}}})");
    HostSession host(options());
    host.run([&] {
        auto update = host.call("main", "plugin:updater|check");
        ASSERT_TRUE(update.ok) << update.value;
        // invoke starts the call without waiting for it, unlike host.call; its handle is awaited
        // later with host.wait.
        auto first = host.platform().page("main")->invoke(
            "plugin:updater|download_and_install", { { "rid", update.value["rid"] } });
        auto second = host.call("main", "plugin:updater|download_and_install", { { "rid", update.value["rid"] } });
        EXPECT_FALSE(second.ok);
        EXPECT_THAT(second.value.get<std::string>(), testing::HasSubstr("already being installed"));
        // Once the two-second limit passes, the first install fails as a timeout and the program
        // is still the old one.
        auto stalled = host.wait(first);
        EXPECT_FALSE(stalled.ok);
        EXPECT_THAT(stalled.value.get<std::string>(), testing::HasSubstr("did not answer in time"));
        EXPECT_EQ(read_bytes(install.path() / "lumivane"), OLD_PROGRAM);
    });
}

// With a day-long stall limit, the only thing that can end this download is the host shutting
// down.
TEST_F(UpdaterComponent, QuittingStopsADownloadThatIsStillRunning)
{
    auto signature = tool.sign(server.root() / "package", signed_as("1.6.0"));
    write_bytes(server.root() / "latest.json",
        R"({"version": "1.6.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "", "platforms": {)" + std::string(R"(")")
            + fw::UPDATE_TARGET + R"(": {"url": ")" + server.url("/stall") + R"(", "signature": ")" + base64(signature)
            + R"("}}})");
    auto patient = options();
    // A slow line: only the program's end may stop this download, never the stall limit.
    patient.stall_seconds = 24 * 60 * 60;
    {
        // The session is scoped so that it is destroyed, ending the running download, before the
        // program is read back.
        HostSession host(patient);
        host.run([&] {
            auto update = host.call("main", "plugin:updater|check");
            ASSERT_TRUE(update.ok) << update.value;
            // The install is started and never awaited, so run's body returns while it still waits
            // on the stall path.
            host.platform().page("main")->invoke(
                "plugin:updater|download_and_install", { { "rid", update.value["rid"] } });
        });
    }
    // The program is read only after the session has been destroyed, so shutting down must have
    // stopped the download without installing anything.
    EXPECT_EQ(read_bytes(install.path() / "lumivane"), OLD_PROGRAM);
}

#ifdef LUMIVANE_UPDATER_TEST_SETTINGS
// Test builds take the release server and a shorter stall time from the environment; a package that
// trickles in at 2 bytes a second has stalled.
TEST_F(UpdaterComponent, APackageThatTricklesHasStalled)
{
    // Only 40 bytes are served, and at 2 bytes a second they take about 20 seconds, far past a
    // 2-second stall limit even though bytes keep coming.
    write_bytes(server.root() / "trickled", NEW_PROGRAM.substr(0, 40));
    auto signature = tool.sign(server.root() / "trickled", signed_as("1.6.0"));
    write_bytes(server.root() / "latest.json",
        R"({"version": "1.6.0", "pub_date": "2026-12-01T09:30:00Z", "notes": "", "platforms": {)" + std::string(R"(")")
            + fw::UPDATE_TARGET + R"(": {"url": ")" + server.url("/trickle/trickled") + R"(", "signature": ")"
            + base64(signature) + R"("}}})");
    // Here the settings come only from these variables, because configured sets no settings, CA
    // file or stall limit of its own.
    std::pair<char const*, std::string> const variables[] = {
        { "LUMIVANE_TEST_UPDATER_ENDPOINT", server.url("/latest.json") },
        { "LUMIVANE_TEST_UPDATER_PUBKEY", base64(tool.public_key()) },
        { "LUMIVANE_TEST_UPDATER_CA_FILE", server.ca_file() },
        { "LUMIVANE_TEST_UPDATER_STALL_SECONDS", "2" },
    };
    for (auto const& [name, value] : variables)
        ::setenv(name, value.c_str(), 1);
    fw::UpdaterOptions configured;
    configured.executable = install.path() / "lumivane";
    {
        HostSession host(configured);
        host.run([&] {
            auto update = host.call("main", "plugin:updater|check");
            ASSERT_TRUE(update.ok) << update.value;
            auto installed
                = host.call("main", "plugin:updater|download_and_install", { { "rid", update.value["rid"] } });
            EXPECT_FALSE(installed.ok) << "a trickle of 2 bytes a second came through whole";
            EXPECT_THAT(installed.value.get<std::string>(), testing::HasSubstr("did not answer in time"));
        });
    }
    // Removes the variables again so that later tests in the same process read no leftover
    // settings.
    for (auto const& [name, value] : variables)
        ::unsetenv(name);
    EXPECT_EQ(read_bytes(install.path() / "lumivane"), OLD_PROGRAM);
}
#endif

// A manifest offering the running version is not an update, so the check succeeds with null, and
// its URL and signature are never used.
TEST_F(UpdaterComponent, NoNewerVersionAnswersNull)
{
    write_bytes(server.root() / "latest.json",
        R"({"version": "1.5.3", "pub_date": "2026-12-01T09:30:00Z", "notes": "", "platforms": {)" + std::string(R"(")")
            + fw::UPDATE_TARGET + R"(": {"url": "https://127.0.0.1/x", "signature": "eA=="}}})");
    HostSession host(options());
    host.run([&] {
        auto update = host.call("main", "plugin:updater|check");
        ASSERT_TRUE(update.ok) << update.value;
        EXPECT_TRUE(update.value.is_null());
    });
}

// Reads the updater settings from the app's own embedded configuration, not from a fixture, so the
// shipped key and endpoint must parse.
TEST(UpdaterConfiguration, TheShippedKeyAndAddressAreValid)
{
    auto context = lumivane::build_app_context(fw::embedded_web_assets());
    auto settings = fw::read_updater_settings(context.config.plugin_settings("updater"));
    ASSERT_TRUE(settings) << settings.error();
    EXPECT_THAT(settings->endpoint, testing::EndsWith("/latest.json"));
}

}
