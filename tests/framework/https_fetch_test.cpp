/*
 * Tests fw::https_get against a local release server, holding it to running each download in a
 * child process. The asking process must never map libcurl or the TLS libraries, and each Fetch
 * test must end with the same children it began with. The Fetch fixture prepares the server's
 * certificate and two files, and TearDown compares the /proc child lists. Other cases cover
 * concurrent downloads, the stop flag, stall and size limits, and progress callbacks. They also
 * cover a child made to misbehave through FetchChildFault, a program file replaced mid-run, and
 * set_transfer_options given a fake libcurl table.
 */
#include "framework/https_fetch.h"
#include "framework/https_fetch_curl.h"
#include "support/fetch_child_faults.h"
#include "support/release_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using testing_support::FetchChildFault;
using testing_support::ReleaseServer;
using testing_support::TempDir;
using testing_support::write_bytes;

// RTLD_NOLOAD returns a handle only if libcurl.so.4 is already mapped and never loads it; dlclose
// drops the reference that call added.
bool curl_loaded()
{
    void* library = dlopen("libcurl.so.4", RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return false;
    dlclose(library);
    return true;
}

// The libraries a download needs that, once loaded, a process keeps for good.
std::vector<std::string> network_libraries_mapped()
{
    // A library counts when any mapping's path contains a slash followed by its name; the set
    // removes duplicates across mappings and sorts the result.
    static char const* const NAMES[]
        = { "libcurl", "libssl", "libcrypto", "libgnutls", "libp11-kit", "libssh2", "libnghttp2", "libldap" };
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> found;
    for (std::string line; std::getline(maps, line);)
        for (auto const* name : NAMES)
            if (line.find(std::string("/") + name) != std::string::npos)
                found.insert(name);
    return { found.begin(), found.end() };
}

// This process's children, zombies included.
std::set<pid_t> children()
{
    std::set<pid_t> out;
    // Each thread has its own children file, so all are read; a child stays listed until it is
    // reaped, which is how zombies are counted.
    for (auto const& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream list(task.path() / "children");
        for (pid_t pid; list >> pid;)
            out.insert(pid);
    }
    return out;
}

class Fetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        options.ca_file = server.ca_file();
        // A 2-second stall limit keeps the tests that wait for a stall short.
        options.stall_seconds = 2;
        write_bytes(server.root() / "small", "a small answer");
        write_bytes(server.root() / "large", std::string(512 * 1024, 'x'));
        before = children();
    }

    void TearDown() override { EXPECT_EQ(children(), before) << "a download's process is left behind"; }

    // Fetches path with the stop flag set after a while.
    fw::Result<std::string> fetch_stopped_after(std::string const& path, std::chrono::milliseconds delay)
    {
        // The flag is shared by the options and the thread, so it lives until both let go. The
        // thread is joined before returning, even when the fetch ended first.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        options.stop = stop;
        std::thread stopper([stop, delay] {
            std::this_thread::sleep_for(delay);
            *stop = true;
        });
        auto body = fw::https_get(server.url(path), options);
        stopper.join();
        return body;
    }

    ReleaseServer server;
    fw::FetchOptions options;
    std::set<pid_t> before;
};

TEST_F(Fetch, TheNetworkLibrariesAreNeverLoadedInTheAskingProcess)
{
    ASSERT_EQ(network_libraries_mapped(), std::vector<std::string>()) << "nothing has been downloaded yet";
    for (int round = 0; round < 3; ++round) {
        auto body = fw::https_get(server.url("/small"), options);
        ASSERT_TRUE(body) << round << ": " << body.error();
        EXPECT_EQ(*body, "a small answer");
        EXPECT_FALSE(curl_loaded()) << round;
    }
    // A failure loads nothing either, and the next download works.
    auto missing = fw::https_get(server.url("/missing"), options);
    ASSERT_FALSE(missing);
    // A 404 must still come back as an error naming the status, with nothing loaded.
    EXPECT_NE(missing.error().find("status 404"), std::string::npos) << missing.error();
    EXPECT_TRUE(fw::https_get(server.url("/small"), options));
    EXPECT_EQ(network_libraries_mapped(), std::vector<std::string>());
}

TEST_F(Fetch, DownloadsAtTheSameTimeEachGetTheirOwnAnswer)
{
    constexpr int COUNT = 6;
    std::vector<std::string> bodies(COUNT);
    std::vector<std::string> errors(COUNT);
    std::atomic<bool> loaded_meanwhile { false };
    // 1 MiB leaves room for the 512 KiB file.
    options.max_bytes = 1024 * 1024;
    options.on_chunk = [&](size_t) { loaded_meanwhile = loaded_meanwhile || curl_loaded(); };
    std::vector<std::thread> threads;
    for (int i = 0; i < COUNT; ++i)
        threads.emplace_back([&, i] {
            // Odd indexes fetch the 512 KiB file and even ones the 14-byte small one, so answers
            // crossed between parallel downloads would show in the sizes.
            auto body = fw::https_get(server.url(i % 2 ? "/large" : "/small"), options);
            body ? bodies[i] = std::move(*body) : errors[i] = body.error();
        });
    for (auto& thread : threads)
        thread.join();
    for (int i = 0; i < COUNT; ++i) {
        EXPECT_EQ(errors[i], "") << i;
        EXPECT_EQ(bodies[i].size(), i % 2 ? 512 * 1024 : 14) << i;
    }
    EXPECT_FALSE(loaded_meanwhile);
}

TEST_F(Fetch, AStoppedOrTimedOutTransferLeavesLaterDownloadsWorking)
{
    struct Case {
        char const* name;
        bool stop;
        char const* error;
    } const cases[] = {
        { "stopped", true, "the program is ending" },
        { "stalled", false, "did not answer in time" },
    };
    for (auto const& c : cases) {
        fw::FetchOptions cut = options;
        // A flag already true stops the transfer at once. A false one leaves /stall to run into
        // the 2-second stall limit. Either way the next plain download must still work.
        cut.stop = std::make_shared<std::atomic<bool>>(c.stop);
        auto body = fw::https_get(server.url("/stall"), cut);
        ASSERT_FALSE(body) << c.name;
        EXPECT_NE(body.error().find(c.error), std::string::npos) << c.name << ": " << body.error();
        auto later = fw::https_get(server.url("/small"), options);
        ASSERT_TRUE(later) << c.name << ": " << later.error();
        EXPECT_EQ(*later, "a small answer") << c.name;
    }
}

TEST_F(Fetch, ATransferThatTricklesHasStalled)
{
    // 2 bytes a second: far below the stall rate, and nothing else would end it for 20 s.
    write_bytes(server.root() / "trickled", std::string(40, 't'));
    // With total_timeout_seconds at 0, 40 bytes at 2 a second would take 20 s. The failure must
    // therefore come from the stall check seeing too few bytes, not from a silent gap.
    options.total_timeout_seconds = 0;
    auto body = fw::https_get(server.url("/trickle/trickled"), options);
    ASSERT_FALSE(body) << "a trickle of 2 bytes a second came through whole";
    EXPECT_NE(body.error().find("did not answer in time"), std::string::npos) << body.error();
    auto later = fw::https_get(server.url("/small"), options);
    ASSERT_TRUE(later) << later.error();
}

TEST_F(Fetch, TheStopFlagEndsATransferWhileTheServerIsSilent)
{
    // Only the stop can end this one: the server sends nothing more, and the limits are far off.
    options.stall_seconds = 600;
    // The stop lands at 500 ms, long before the 600-second stall limit, and no body has come, so
    // on_start must never run.
    bool started = false;
    options.on_start = [&](std::optional<uint64_t>) { started = true; };
    auto body = fetch_stopped_after("/stall", std::chrono::milliseconds(500));
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "the transfer was stopped because the program is ending");
    EXPECT_FALSE(started) << "no byte of the body came";
}

TEST_F(Fetch, ProgressIsReportedAsPiecesArrive)
{
    // An endless answer without a length: the pieces are reported one by one until the limit.
    options.max_bytes = 1024 * 1024;
    // /endless sends no length and is cut at the 1 MiB limit. The reported pieces must sum to at
    // most that limit.
    std::vector<std::optional<uint64_t>> starts;
    std::vector<size_t> pieces;
    options.on_start = [&](std::optional<uint64_t> length) { starts.push_back(length); };
    options.on_chunk = [&](size_t size) {
        // on_start must come exactly once, before any piece.
        EXPECT_EQ(starts.size(), 1u) << "a piece before the start";
        pieces.push_back(size);
    };
    auto body = fw::https_get(server.url("/endless"), options);
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "the answer is larger than 1048576 bytes");
    EXPECT_EQ(starts, std::vector<std::optional<uint64_t>> { std::nullopt });
    EXPECT_GT(pieces.size(), 1u);
    size_t total = 0;
    for (auto size : pieces)
        total += size;
    EXPECT_LE(total, options.max_bytes);

    // An announced length reaches on_start, and the pieces add up to the body.
    starts.clear();
    pieces.clear();
    auto large = fw::https_get(server.url("/large"), options);
    ASSERT_TRUE(large) << large.error();
    // /large has a known length, so on_start gets 524288 and the pieces add up to it exactly.
    EXPECT_EQ(starts, std::vector<std::optional<uint64_t>> { 512 * 1024 });
    total = 0;
    for (auto size : pieces)
        total += size;
    EXPECT_EQ(total, 512u * 1024);
}

// Whatever the download's process does, the fetch ends with a clear text, and no process is left.
struct FaultCase {
    char const* fault;
    char const* error;
};

// gtest prints a parameter through this overload, so failures name the fault.
void PrintTo(FaultCase const& c, std::ostream* out)
{
    *out << c.fault;
}

class FaultyChild : public Fetch, public ::testing::WithParamInterface<FaultCase> { };

TEST_P(FaultyChild, EndsTheFetchWithAClearError)
{
    auto const& c = GetParam();
    FetchChildFault fault(c.fault);
    // 256 KiB is the limit the endless case's expected text gives as 262144 bytes.
    options.max_bytes = 256 * 1024;
    auto body = fw::https_get(server.url("/small"), options);
    ASSERT_FALSE(body) << c.fault;
    EXPECT_EQ(body.error(), c.error) << c.fault;
}

INSTANTIATE_TEST_SUITE_P(Fetch, FaultyChild,
    ::testing::Values(FaultCase { "killed", "the download's process ended unexpectedly (signal 9)" },
        FaultCase { "exits", "the download's process ended unexpectedly (status 3)" },
        FaultCase { "exits-quietly", "the download's process ended before it answered" },
        FaultCase { "garbage", "the download's process sent something malformed: a message of an unknown kind" },
        FaultCase {
            "huge-frame", "the download's process sent something malformed: a message longer than its kind allows" },
        FaultCase { "piece-before-start",
            "the download's process sent something malformed: a piece of the body before its start" },
        FaultCase { "two-starts", "the download's process sent something malformed: a second start of the answer" },
        FaultCase { "done-before-start",
            "the download's process sent something malformed: the end of an answer that never started" },
        FaultCase { "endless", "the answer is larger than 262144 bytes" },
        FaultCase { "silent", "the download's process stopped answering" },
        FaultCase { "trickle", "the download's process stopped answering" },
        FaultCase { "closes-and-hangs", "the download's process ended unexpectedly (signal 9)" },
        FaultCase { "odd-failure-text", "bad \xef\xbf\xbd\xef\xbf\xbd text" }),
    [](auto const& info) {
        // gtest test names may hold only letters, digits and underscores, so dashes are removed:
        // huge-frame becomes hugeframe.
        std::string name = info.param.fault;
        std::erase(name, '-');
        return name;
    });

TEST_F(Fetch, TheStopFlagEndsADownloadProcessThatHangs)
{
    // The child sends nothing; the stop at 300 ms comes before the 2-second stall limit, so the
    // stop's message is expected.
    FetchChildFault fault("silent");
    auto body = fetch_stopped_after("/small", std::chrono::milliseconds(300));
    ASSERT_FALSE(body);
    EXPECT_EQ(body.error(), "the transfer was stopped because the program is ending");
}

// These variables carry the server's address and certificate to the spawned copy, and their
// presence is what lets StillDownloads run.
constexpr char const* REPLACED_PROGRAM_URL = "LUMIVANE_TEST_REPLACED_PROGRAM_URL";
constexpr char const* REPLACED_PROGRAM_CA = "LUMIVANE_TEST_REPLACED_PROGRAM_CA";

// Run by the next test in a copy of this program: an update has put another file in its place.
TEST(FetchFromReplacedProgram, StillDownloads)
{
    char const* url = std::getenv(REPLACED_PROGRAM_URL);
    char const* ca = std::getenv(REPLACED_PROGRAM_CA);
    // In a normal run the variables are unset, so this test is skipped and never renames the test
    // binary itself.
    if (!url || !ca)
        GTEST_SKIP() << "runs in a copy of the tests' program only";
    auto executable = std::filesystem::read_symlink("/proc/self/exe");
    auto replacement = executable.string() + ".new";
    // The program file is swapped by rename for a script that only exits 1, so a download that ran
    // whatever now sits at that path would fail.
    write_bytes(replacement, "#!/bin/sh\nexit 1\n");
    std::filesystem::rename(replacement, executable);
    fw::FetchOptions options;
    options.ca_file = ca;
    auto body = fw::https_get(url, options);
    ASSERT_TRUE(body) << body.error();
    EXPECT_EQ(*body, "a small answer");
}

TEST_F(Fetch, DownloadsGoOnAfterAnUpdateReplacedTheProgramFile)
{
    TempDir folder;
    auto copy = folder.path() / "program";
    std::filesystem::copy_file("/proc/self/exe", copy);
    // owner_all makes the copy executable for posix_spawn.
    std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
    ::setenv(REPLACED_PROGRAM_URL, server.url("/small").c_str(), 1);
    ::setenv(REPLACED_PROGRAM_CA, server.ca_file().c_str(), 1);
    std::string path = copy.string();
    // Only StillDownloads runs in the copy, and it gets this process's environment, variables
    // included.
    std::string filter = "--gtest_filter=FetchFromReplacedProgram.StillDownloads";
    char* argv[] = { path.data(), filter.data(), nullptr };
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv(REPLACED_PROGRAM_URL);
    ::unsetenv(REPLACED_PROGRAM_CA);
    // A normal exit with status 0 is required, and the file check below shows the copy did replace
    // itself.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(testing_support::read_bytes(copy), "#!/bin/sh\nexit 1\n") << "the copy replaced its file";
}

// A libcurl that refuses an option: what set_transfer_options is given in place of the real one.
struct RefusingCurl {
    // Static, so the plain setopt and strerror functions can reach them. refused picks the one
    // option to fail, set records every option in order, and stall_rate keeps the value given for
    // CURLOPT_LOW_SPEED_LIMIT.
    static inline CURLoption refused {};
    static inline std::vector<CURLoption> set;
    static inline long stall_rate { -1 };

    static CURLcode setopt(CURL*, CURLoption option, ...)
    {
        set.push_back(option);
        // CURLOPT_LOW_SPEED_LIMIT is passed a long, so that is the type read from the variadic
        // arguments.
        if (option == CURLOPT_LOW_SPEED_LIMIT) {
            va_list args;
            va_start(args, option);
            stall_rate = va_arg(args, long);
            va_end(args);
        }
        return option == refused ? CURLE_UNKNOWN_OPTION : CURLE_OK;
    }
    static char const* strerror(CURLcode code)
    {
        return code == CURLE_UNKNOWN_OPTION ? "An unknown option was passed in to libcurl" : "No error";
    }
    static fw::Curl lib()
    {
        // Every other member stays value-initialized.
        fw::Curl curl {};
        curl.easy_setopt = setopt;
        curl.easy_strerror = strerror;
        return curl;
    }
};

TEST(TransferOptions, ARefusedOptionEndsTheTransferBeforeItStarts)
{
    fw::FetchRequest request;
    request.url = "https://releases.example/latest.json";
    request.ca_file = "/tmp/cert.pem";
    request.stall_seconds = 30;
    char detail[CURL_ERROR_SIZE] = {};
    // detail is CURL_ERROR_SIZE long, the size libcurl requires for its error buffer.
    fw::TransferHooks hooks { nullptr, nullptr, nullptr, detail };
    struct Case {
        CURLoption option;
        char const* says;
    } const cases[] = {
        { CURLOPT_PROTOCOLS_STR, "to keep to HTTPS" },
        { CURLOPT_REDIR_PROTOCOLS_STR, "to keep redirects to HTTPS" },
        { CURLOPT_SSL_VERIFYPEER, "to check the server's certificate" },
        { CURLOPT_SSL_VERIFYHOST, "to check the server's name" },
        { CURLOPT_CAPATH, "to trust only the given certificates" },
        { CURLOPT_LOW_SPEED_LIMIT, "the stall limit" },
        { CURLOPT_MAXFILESIZE_LARGE, "the size limit" },
        { CURLOPT_XFERINFODATA, "progress reports" },
    };
    for (auto const& c : cases) {
        RefusingCurl::refused = c.option;
        RefusingCurl::set.clear();
        auto set = fw::set_transfer_options(RefusingCurl::lib(), nullptr, request, hooks);
        ASSERT_FALSE(set) << c.says << " was refused, yet the transfer would go ahead";
        EXPECT_EQ(set.error(),
            std::string("HTTPS downloads are not available: libcurl refused ") + c.says
                + " (An unknown option was passed in to libcurl)");
        // The refused option being the last one recorded shows set_transfer_options stops at the
        // first refusal and sets nothing after it.
        ASSERT_FALSE(RefusingCurl::set.empty());
        EXPECT_EQ(RefusingCurl::set.back(), c.option) << "options were set after " << c.says << " was refused";
    }

    // Taken all: the transfer keeps to HTTPS, also through redirects, and stalls below 1 KiB/s.
    RefusingCurl::refused = CURLOPT_LASTENTRY;
    // CURLOPT_LASTENTRY matches no real option, so every option is accepted this time.
    RefusingCurl::set.clear();
    auto set = fw::set_transfer_options(RefusingCurl::lib(), nullptr, request, hooks);
    ASSERT_TRUE(set) << set.error();
    for (CURLoption option : { CURLOPT_PROTOCOLS_STR, CURLOPT_REDIR_PROTOCOLS_STR, CURLOPT_SSL_VERIFYPEER,
             CURLOPT_SSL_VERIFYHOST, CURLOPT_LOW_SPEED_LIMIT, CURLOPT_LOW_SPEED_TIME })
        EXPECT_NE(std::find(RefusingCurl::set.begin(), RefusingCurl::set.end(), option), RefusingCurl::set.end())
            << option;
    EXPECT_EQ(RefusingCurl::stall_rate, 1024);
}

}
