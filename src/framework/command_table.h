#pragma once

// Commands as tables: a component, or the program's dispatcher, lists its commands by name, and a
// new command is a new row. A row's handler either returns the answer, or answers the invocation
// itself (when the answer comes later, from a dialog or another thread); either runs on the main
// thread or on the worker pool. A component's row may name one of its own member functions, which
// then runs on the component that was asked.

#include "framework/invocation.h"
#include "framework/json.h"
#include "framework/result.h"

#include <span>
#include <string_view>

namespace fw {

class App;
class Component;

struct Command {
    using Answer = Result<Json> (*)(App&, Invocation&);
    using Replier = void (*)(App&, Invocation&);
    using MemberAnswer = Result<Json> (*)(Component&, App&, Invocation&);
    using MemberReplier = void (*)(Component&, App&, Invocation&);

    std::string_view name;
    Answer answer { nullptr };
    Replier reply { nullptr };
    bool on_worker { false };
    MemberAnswer member_answer { nullptr };
    MemberReplier member_reply { nullptr };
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

namespace detail {

template <typename> struct MemberOf;
template <typename T, typename R> struct MemberOf<R (T::*)(App&, Invocation&)> {
    using Class = T;
};
template <typename T, typename R> struct MemberOf<R (T::*)(App&, Invocation&) const> {
    using Class = T;
};

template <auto Method> Result<Json> call_answer(Component& component, App& app, Invocation& invocation)
{
    using T = typename MemberOf<decltype(Method)>::Class;
    return (static_cast<T&>(component).*Method)(app, invocation);
}

template <auto Method> void call_reply(Component& component, App& app, Invocation& invocation)
{
    using T = typename MemberOf<decltype(Method)>::Class;
    (static_cast<T&>(component).*Method)(app, invocation);
}

}

// The same forms for a component's member functions, named where the component's table is
// written: answered<&Fs::exists>("exists").
template <auto Method> constexpr Command answered(std::string_view name)
{
    return Command { name, nullptr, nullptr, false, detail::call_answer<Method>, nullptr };
}
template <auto Method> constexpr Command answered_on_worker(std::string_view name)
{
    return Command { name, nullptr, nullptr, true, detail::call_answer<Method>, nullptr };
}
template <auto Method> constexpr Command replied(std::string_view name)
{
    return Command { name, nullptr, nullptr, false, nullptr, detail::call_reply<Method> };
}
template <auto Method> constexpr Command replied_on_worker(std::string_view name)
{
    return Command { name, nullptr, nullptr, true, nullptr, detail::call_reply<Method> };
}

using CommandTable = std::span<Command const>;

// Runs the row whose name is exactly command; false when no row has that name. The program's
// dispatcher has no component, so its rows cannot name member functions.
bool run_command(CommandTable table, App& app, std::string_view command, Invocation& invocation);
// The same for a component's table: rows of member functions run on component.
bool run_command(CommandTable table, Component& component, App& app, std::string_view command, Invocation& invocation);

// Commands pages may be granted but this host does not offer: when command is one of names, the
// call is refused with "<component> <command> is not supported by this host".
bool refuse_unsupported(std::span<std::string_view const> names, std::string_view component, std::string_view command,
    Invocation& invocation);

}
