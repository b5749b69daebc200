/*
 * Answers the app component's identity commands from the program's config, all on the main thread,
 * and lists three command names to refuse as unsupported.
 */
#include "framework/components/app_identity.h"

#include "framework/app.h"

namespace fw {

namespace {

constexpr Command COMMANDS[] = {
    answered("version", [](App& app, Invocation&) -> Result<Json> { return app.config().version; }),
    answered("name", [](App& app, Invocation&) -> Result<Json> { return app.config().product_name; }),
    answered("identifier", [](App& app, Invocation&) -> Result<Json> { return app.config().identifier; }),
    answered("framework_version", [](App&, Invocation&) -> Result<Json> { return FRAMEWORK_VERSION; }),
    answered("supports_multiple_windows", [](App&, Invocation&) -> Result<Json> { return true; }),
};

// These names are refused through Component::handle instead of being reported as unknown.
constexpr std::string_view UNSUPPORTED[] = { "bundle_type", "register_listener", "remove_listener" };

}

CommandTable AppCommands::commands() const
{
    return COMMANDS;
}

std::span<std::string_view const> AppCommands::unsupported() const
{
    return UNSUPPORTED;
}

}
