#include "framework/command_table.h"

#include "framework/app.h"

#include <memory>

namespace fw {

namespace {

void run_row(Command const& row, App& app, Invocation& invocation)
{
    if (row.reply)
        return row.reply(app, invocation);
    auto answer = row.answer(app, invocation);
    if (answer)
        invocation.reply.resolve(std::move(*answer));
    else
        invocation.reply.reject(answer.error());
}

}

bool refuse_unsupported(std::span<std::string_view const> names, std::string_view component, std::string_view command,
    Invocation& invocation)
{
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
    for (auto const& row : table) {
        if (row.name != command)
            continue;
        if (!row.on_worker) {
            run_row(row, app, invocation);
            return true;
        }
        // The worker reads the arguments and answers there.
        auto call = std::make_shared<Invocation>(std::move(invocation));
        app.spawn([&app, call, row] { run_row(row, app, *call); });
        return true;
    }
    return false;
}

}
