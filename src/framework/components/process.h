#pragma once

#include "framework/component.h"
#include "framework/result.h"
#include "framework/unique_fd.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace fw {

// The program a restart starts, opened and checked when the restart is asked for: a restart that
// could not start it is refused while the program still runs.
struct RestartProgram {
    // Close-on-exec; the restart runs the file it names even when the path has changed since.
    UniqueFd fd;
    std::string path;
};

// Opens the program at path for a restart: a regular file this user may run, an ELF program for this
// processor. The refusal says why not.
[[nodiscard]] Result<RestartProgram> open_restart_program(std::filesystem::path const& path);

// Restart and exit of the program.
class Process final : public Component {
public:
    using Relaunch = std::function<void()>;

    // executable: the program a restart runs; the running executable's path as it started when unset.
    explicit Process(std::optional<std::filesystem::path> executable = {});
    std::string_view name() const override { return "process"; }
    CommandTable commands() const override;
    void on_exit(App& app) override;

    // What a restart does once the event loop has ended and every component has done its exit
    // work; by default the process replaces itself with a fresh start of its executable, without
    // arguments, as it ends.
    void set_relaunch(Relaunch relaunch) { m_relaunch = std::move(relaunch); }
    bool restart_requested() const { return m_restart.load(); }

private:
    void restart(App& app, Invocation& invocation);

    std::optional<std::filesystem::path> m_executable;
    std::atomic<bool> m_restart { false };
    RestartProgram m_program;
    Relaunch m_relaunch;
};

}
