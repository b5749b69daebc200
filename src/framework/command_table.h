#pragma once

// Commands as tables: a component, or the program's dispatcher, lists its commands by name, and a
// new command is a new row. A row's handler either returns the answer, or answers the invocation
// itself (when the answer comes later, from a dialog or another thread); either runs on the main
// thread or on the worker pool.

#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"

#include <span>
#include <string_view>

namespace fw {

class App;

struct Command {
    using Answer = Result<Json> (*)(App&, Invocation&);
    using Replier = void (*)(App&, Invocation&);

    std::string_view name;
    Answer answer { nullptr };
    Replier reply { nullptr };
    bool on_worker { false };
};

// The answer is resolved with the value or rejected with the error text.
constexpr Command answered(std::string_view name, Command::Answer answer)
{
    return Command { name, answer, nullptr, false };
}
constexpr Command answered_on_worker(std::string_view name, Command::Answer answer)
{
    return Command { name, answer, nullptr, true };
}
// The handler answers through invocation.reply.
constexpr Command replied(std::string_view name, Command::Replier reply)
{
    return Command { name, nullptr, reply, false };
}
constexpr Command replied_on_worker(std::string_view name, Command::Replier reply)
{
    return Command { name, nullptr, reply, true };
}

using CommandTable = std::span<Command const>;

// Runs the row whose name is exactly command; false when no row has that name.
bool run_command(CommandTable table, App& app, std::string_view command, Invocation& invocation);

// Commands pages may be granted but this host does not offer: when command is one of names, the
// call is refused with "<component> <command> is not supported by this host".
bool refuse_unsupported(std::span<std::string_view const> names, std::string_view component, std::string_view command,
    Invocation& invocation);

}
