/*
 * Checks how the process component restarts the program from its own file. It covers which paths
 * open_restart_program accepts and the errors it gives for the rest. It checks that a refused
 * restart leaves the event loop answering calls. It also checks that a restarted copy gets none of
 * the first start's arguments. For that last check, the test spawns this test binary with
 * RestartedProgram.StartsAgain selected, lets that child restart itself, and reads the report the
 * restarted copy leaves in a temporary file.
 */
#include "framework/components/process.h"
#include "support/host_session.h"
#include "support/release_signing.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <elf.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so the child inherits this process's environment, including the report
// variable set just before the spawn.
extern char** environ;

namespace {

using testing_support::HostSession;
using testing_support::program_header;
using testing_support::read_bytes;
using testing_support::TempDir;
using testing_support::TempHome;
using testing_support::write_bytes;

// Where a restarted copy of the tests' program writes the arguments it got (see test_main.cpp).
constexpr char const* RESTART_REPORT = "LUMIVANE_TEST_RESTART_REPORT";

// Writes the bytes to a file called name inside dir and then sets exactly the given permissions,
// so each case controls both the content and the executable bits; returns the full path.
std::filesystem::path program_file(
    TempDir const& dir, char const* name, std::string const& bytes, std::filesystem::perms perms)
{
    auto path = dir.path() / name;
    write_bytes(path, bytes);
    std::filesystem::permissions(path, perms);
    return path;
}

// Returns a copy of an ELF header whose machine field, the two bytes at offsets 18 and 19, is set
// to machine in little-endian order: the low byte first, then the high byte.
std::string with_machine(std::string header, uint16_t machine)
{
    header[18] = char(machine & 0xff);
    header[19] = char(machine >> 8);
    return header;
}

TEST(RestartProgram, IsOpenedOnlyWhenItCanRun)
{
    using std::filesystem::perms;
    TempDir dir;
    auto runnable = perms::owner_all | perms::group_read | perms::group_exec;
    // Picks a processor the header does not name: if byte 18 holds EM_AARCH64 the other case uses
    // EM_X86_64, otherwise EM_AARCH64, so that case always differs from the header that opens.
    uint16_t other_machine = program_header()[18] == char(EM_AARCH64) ? EM_X86_64 : EM_AARCH64;
    std::filesystem::create_directory(dir.path() / "folder");
    // error is nullptr for the one case that must open; otherwise it is a piece of text the
    // refusal message must contain.
    struct Case {
        char const* what;
        std::filesystem::path path;
        char const* error; // nullptr: opened
    } const cases[] = {
        { "a program for this machine", program_file(dir, "good", program_header() + "rest", runnable), nullptr },
        { "missing", dir.path() / "missing", "No such file or directory" },
        { "a folder", dir.path() / "folder", "is not a file" },
        { "not executable",
            program_file(dir, "plain", program_header() + "rest", perms::owner_read | perms::owner_write),
            "Permission denied" },
        { "a script", program_file(dir, "script", "#!/bin/sh\nexit 0\n", runnable),
            "is not a program for this system: it is not an ELF program" },
        { "for another processor", program_file(dir, "other", with_machine(program_header(), other_machine), runnable),
            "is not a program for this system: it is a program for" },
    };
    for (auto const& c : cases) {
        auto program = fw::open_restart_program(c.path);
        if (!c.error) {
            ASSERT_TRUE(program) << c.what << ": " << program.error();
            EXPECT_GE(program->fd.get(), 0) << c.what;
            EXPECT_EQ(program->path, c.path.string()) << c.what;
            // The descriptor must carry FD_CLOEXEC, so it is not inherited by processes the
            // program later starts.
            EXPECT_NE(::fcntl(program->fd.get(), F_GETFD) & FD_CLOEXEC, 0) << c.what;
            continue;
        }
        ASSERT_FALSE(program) << c.what << " was opened";
        // Only a substring is matched; the rest of each message is not checked.
        EXPECT_THAT(program.error(), testing::HasSubstr(c.error)) << c.what;
    }
}

TEST(RestartProgram, ARestartThatCannotRunIsRefusedAndTheProgramRunsOn)
{
    TempHome home;
    TempDir dir;
    // The file starts with a valid header but has no execute bit, so the only reason to refuse it
    // is the permission.
    auto path = program_file(dir, "lumivane", program_header() + "rest",
        std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    HostSession host({}, path);
    bool relaunched = false;
    // Records whether the relaunch callback ran, which the checks after run() require.
    host.app().component<fw::Process>()->set_relaunch([&] { relaunched = true; });
    bool answered_after = false;
    host.platform().set_script([&](headless::Platform&) {
        auto refused = host.call("main", "plugin:process|restart");
        EXPECT_FALSE(refused.ok);
        EXPECT_EQ(refused.value, "the program cannot restart: " + path.string() + ": Permission denied");
        // The loop still runs: later calls are answered, and a restart once the file can run works.
        answered_after = host.call("main", "plugin:app|version").ok;
        // Once the same file becomes executable, the second restart must succeed, so the first
        // refusal left nothing behind that blocks a retry.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
        auto restarted = host.call("main", "plugin:process|restart");
        EXPECT_TRUE(restarted.ok) << restarted.value;
        // A failed restart ends the loop with 1, so the run() == 0 check fails instead of the loop
        // waiting forever.
        if (!restarted.ok)
            host.platform().exit(1);
    });
    EXPECT_EQ(host.app().run(), 0);
    EXPECT_TRUE(answered_after);
    EXPECT_TRUE(relaunched);
    EXPECT_TRUE(host.app().component<fw::Process>()->restart_requested());
}

// Run by the next test in a child: restarts the tests' program, which reports its arguments.
TEST(RestartedProgram, StartsAgain)
{
    // The child spawned by GetsNoArgumentsOfTheFirstStart has this variable set; in an ordinary
    // run it is absent and the test is skipped.
    char const* report = std::getenv(RESTART_REPORT);
    if (!report)
        GTEST_SKIP() << "runs in a child of the next test only";
    TempHome home;
    // Empties the report, so what it holds at the end comes only from the restarted copy.
    write_bytes(report, "");
    HostSession host;
    host.platform().set_script([&](headless::Platform&) {
        auto answer = host.call("main", "plugin:process|restart");
        EXPECT_TRUE(answer.ok) << answer.value;
    });
    // A zero here lets the child exit with 0, which the parent test checks.
    EXPECT_EQ(host.app().run(), 0);
}

TEST(RestartedProgram, GetsNoArgumentsOfTheFirstStart)
{
    TempDir dir;
    auto report = dir.path() / "report";
    ::setenv(RESTART_REPORT, report.c_str(), 1);
    // /proc/self/exe resolves to this test binary, so the child runs the same tests with the same
    // test_main.
    std::string path = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=RestartedProgram.StartsAgain";
    std::string link = "lumivane://auth?code=first-start";
    // The child gets its own path, a filter that selects only StartsAgain, and a link argument
    // that must not be passed on to the restarted copy.
    char* argv[] = { path.data(), filter.data(), link.data(), nullptr };
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ), 0);
    int status = 0;
    // Waits for the child, and with it the restart it performs, before the variable is removed
    // from this process.
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ::unsetenv(RESTART_REPORT);
    ASSERT_TRUE(WIFEXITED(status));
    // For example, the first start gets three arguments (path, filter, link); the restarted copy
    // must get only the path, giving the single line path followed by a newline.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // One line per argument the restarted program got.
    EXPECT_EQ(read_bytes(report), path + "\n");
}

}
