/*
 * Finds a command's row in a table and runs its handler, either on the calling thread or through
 * App::spawn on the worker pool.
 */
#include "framework/command_table.h"

#include "framework/app.h"
#include "framework/fatal.h"

#include <memory>

namespace fw {

namespace {

void run_row(Command const& row, Component* component, App& app, Invocation& invocation)
{
    // A replying handler answers for itself and is tried before an answering one; otherwise the
    // returned Result resolves or rejects the reply.
    if (row.reply)
        return row.reply(app, invocation);
    if (row.member_reply)
        return row.member_reply(*component, app, invocation);
    auto answer = row.answer ? row.answer(app, invocation) : row.member_answer(*component, app, invocation);
    if (answer)
        invocation.reply.resolve(std::move(*answer));
    else
        invocation.reply.reject(answer.error());
}

bool run(CommandTable table, Component* component, App& app, std::string_view command, Invocation& invocation)
{
    for (auto const& row : table) {
        if (row.name != command)
            continue;
        // A member row with no component cannot run, so it goes to fatal instead of answering the
        // call.
        if (!component && (row.member_answer || row.member_reply))
            fatal("the command " + std::string(command) + " names a member function but no component runs it");
        if (!row.on_worker) {
            run_row(row, component, app, invocation);
            return true;
        }
        // The worker reads the arguments and answers there.
        auto call = std::make_shared<Invocation>(std::move(invocation));
        app.spawn([&app, call, row, component] { run_row(row, component, app, *call); });
        return true;
    }
    return false;
}

}

bool refuse_unsupported(std::span<std::string_view const> names, std::string_view component, std::string_view command,
    Invocation& invocation)
{
    // Names are checked in order; the first exact match rejects the call and counts the command as
    // handled.
    for (auto name : names) {
        if (name == command) {
            invocation.reply.reject(
                std::string(component) + " " + std::string(command) + " is not supported by this host");
            return true;
        }
    }
    return false;
}

bool run_command(CommandTable table, App& app, std::string_view command, Invocation& invocation)
{
    return run(table, nullptr, app, command, invocation);
}

bool run_command(CommandTable table, Component& component, App& app, std::string_view command, Invocation& invocation)
{
    return run(table, &component, app, command, invocation);
}

}
