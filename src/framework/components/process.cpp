#include "framework/components/process.h"

#include "framework/app.h"
#include "framework/args.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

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

// Runs when the process ends: the executable at the program's path, with the same arguments, takes
// its place. The program's own descriptors are close-on-exec, so the new start finds no instance
// running.
void exec_self()
{
    std::ifstream file("/proc/self/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    if (!start_executable().empty())
        ::execv(start_executable().c_str(), argv.data());
    ::execv("/proc/self/exe", argv.data());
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

Process::Process()
    : m_relaunch([] { std::atexit(exec_self); })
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

void Process::restart(App& app, Invocation& invocation)
{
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
