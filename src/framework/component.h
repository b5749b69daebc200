#pragma once

#include "framework/desktop.h"
#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"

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
    // Handles "plugin:<name>|<command>" (command is the part after "|"). Answer through
    // invocation.reply; return false when the command is unknown.
    virtual bool handle(App&, std::string_view, Invocation&) { return false; }
    virtual void on_window_created(App&, std::string const&) { }
    virtual void on_window_event(App&, WindowEvent const&) { }
    // The event loop has ended; the process exits afterwards.
    virtual void on_exit(App&) { }
};

}
