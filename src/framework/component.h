#pragma once

#include "framework/command_table.h"
#include "framework/desktop.h"
#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

class App;

// A host component: commands named "plugin:<name>|<command>", page scripts, lifecycle hooks.
class Component {
public:
    virtual ~Component() = default;
    virtual std::string_view name() const = 0;
    // Called while the application is built, in registration order.
    virtual Result<void> setup(App&) { return {}; }
    // Scripts put into every page after the framework's bridge.
    virtual std::vector<std::string> page_scripts() const { return {}; }
    // The commands "plugin:<name>|<command>", by the part after "|".
    virtual CommandTable commands() const { return {}; }
    // Commands pages may be granted but this host does not offer; each is refused with
    // "<name> <command> is not supported by this host".
    virtual std::span<std::string_view const> unsupported() const { return {}; }
    // Runs the command through the table, else refuses an unsupported one; returns false when the
    // command is unknown. A component whose commands cannot be rows overrides this and answers
    // through invocation.reply.
    virtual bool handle(App& app, std::string_view command, Invocation& invocation)
    {
        return run_command(commands(), *this, app, command, invocation)
            || refuse_unsupported(unsupported(), name(), command, invocation);
    }
    virtual void on_window_created(App&, std::string const&) { }
    virtual void on_window_event(App&, WindowEvent const&) { }
    // The event loop has ended; the process exits afterwards.
    virtual void on_exit(App&) { }
};

}
