#pragma once

#include "framework/component.h"

#include <atomic>
#include <functional>

namespace fw {

// Restart and exit of the program.
class Process final : public Component {
public:
    using Relaunch = std::function<void()>;

    Process();
    std::string_view name() const override { return "process"; }
    CommandTable commands() const override;
    void on_exit(App& app) override;

    // What a restart does once the event loop has ended and every component has done its exit
    // work; by default the process replaces itself with a fresh start of its executable as it ends.
    void set_relaunch(Relaunch relaunch) { m_relaunch = std::move(relaunch); }
    bool restart_requested() const { return m_restart.load(); }

private:
    void restart(App& app, Invocation& invocation);

    std::atomic<bool> m_restart { false };
    Relaunch m_relaunch;
};

}
