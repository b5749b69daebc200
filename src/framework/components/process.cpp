#include "framework/components/process.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/elf_header.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

extern char** environ;

namespace fw {

namespace {

// The executable's path as the process started; an update may have put a new program there since,
// and that one is what a restart runs.
std::string const& start_executable()
{
    static std::string const path = [] {
        std::error_code failed;
        auto target = std::filesystem::read_symlink("/proc/self/exe", failed);
        return failed ? std::string() : target.string();
    }();
    return path;
}

// What the exit handler runs: set once, as the restart's process ends.
RestartProgram g_relaunched;

// Runs when the process ends: the program opened at the restart takes its place, with no argument
// but its path. The arguments of the first start (a sign-in link, say) were for that start only. The
// program's own descriptors are close-on-exec, so the new start finds no instance running.
void exec_restart_program()
{
    std::string path = g_relaunched.path;
    char* argv[] = { path.data(), nullptr };
    ::fexecve(g_relaunched.fd.get(), argv, environ);
    std::string text = "the program could not restart: " + path + ": " + std::strerror(errno) + "\n";
    (void)!::write(STDERR_FILENO, text.data(), text.size());
}

// The answer goes out before the loop is told to end.
void exit_with_code(App& app, Invocation& invocation)
{
    Args args("exit", invocation);
    auto code = args.optional("code");
    if (!code)
        return invocation.reply.reject(code.error());
    int status = 0;
    if (*code) {
        if (!(*code)->is_number_integer())
            return invocation.reply.reject(args.fail("code", invalid_type(**code, "i32")));
        status = (*code)->get<int>();
    }
    invocation.reply.resolve(nullptr);
    app.exit(status);
}

}

Result<RestartProgram> open_restart_program(std::filesystem::path const& path)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0)
        return error(path.string() + ": " + std::strerror(errno));
    struct stat info { };
    if (::fstat(fd.get(), &info) != 0)
        return error(path.string() + ": " + std::strerror(errno));
    if (!S_ISREG(info.st_mode))
        return error(path.string() + " is not a file");
    // The file opened, not whatever the path names by now.
    auto opened = "/proc/self/fd/" + std::to_string(fd.get());
    if (::access(opened.c_str(), X_OK) != 0)
        return error(path.string() + ": " + std::strerror(errno));
    auto header = read_elf_header_at(fd.get());
    if (!header)
        return error(path.string() + ": " + header.error());
    if (auto runs = check_runs_here(*header, path.string()); !runs)
        return error(runs.error());
    return RestartProgram { std::move(fd), path.string() };
}

Process::Process(std::optional<std::filesystem::path> executable)
    : m_executable(std::move(executable))
    , m_relaunch([this] {
        g_relaunched = std::move(m_program);
        std::atexit(exec_restart_program);
    })
{
    (void)start_executable();
}

CommandTable Process::commands() const
{
    static constexpr Command COMMANDS[] = {
        replied<&Process::restart>("restart"),
        replied("exit", exit_with_code),
    };
    return COMMANDS;
}

// The program to start is opened and checked before the answer: a restart that cannot work is
// refused with the reason, and the program runs on.
void Process::restart(App& app, Invocation& invocation)
{
    std::filesystem::path path = m_executable ? *m_executable
        : start_executable().empty()          ? std::filesystem::path("/proc/self/exe")
                                              : std::filesystem::path(start_executable());
    auto program = open_restart_program(path);
    if (!program)
        return invocation.reply.reject("the program cannot restart: " + program.error());
    m_program = std::move(*program);
    m_restart = true;
    invocation.reply.resolve(nullptr);
    app.exit(0);
}

void Process::on_exit(App&)
{
    if (m_restart && m_relaunch)
        m_relaunch();
}

}
