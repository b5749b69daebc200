/*
 * Implements the core components: the app identity rows, path commands answered by hand, and
 * placeholders that refuse every command of a component name. PathCommands::handle reads arguments
 * through Args, answers through invocation.reply, and returns false only for a command it does not
 * know. core_components builds the fixed list of them.
 */
#include "framework/components/core.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/base_directory.h"
#include "framework/components/event.h"

#include <filesystem>

namespace fw {

namespace {

namespace sfs = std::filesystem;

// Reads key as an array of strings. The first value that is not an array, or element that is not a
// string, becomes an invalid_type error.
Result<std::vector<std::string>> texts(Args const& args, char const* key)
{
    return args.record<std::vector<std::string>>(
        key, [](Json const& value, std::vector<std::string> const&) -> Result<std::vector<std::string>> {
            if (!value.is_array())
                return error(invalid_type(value, "a sequence"));
            std::vector<std::string> out;
            for (auto const& element : value) {
                if (!element.is_string())
                    return error(invalid_type(element, "a string"));
                out.push_back(element.get<std::string>());
            }
            return out;
        });
}

std::string not_supported(std::string_view component, std::string_view command)
{
    return std::string(component) + " " + std::string(command) + " is not supported by this host";
}

}

namespace {

constexpr Command APP_COMMANDS[] = {
    answered("version", [](App& app, Invocation&) -> Result<Json> { return app.config().version; }),
    answered("name", [](App& app, Invocation&) -> Result<Json> { return app.config().product_name; }),
    answered("identifier", [](App& app, Invocation&) -> Result<Json> { return app.config().identifier; }),
    answered("framework_version", [](App&, Invocation&) -> Result<Json> { return FRAMEWORK_VERSION; }),
    answered("supports_multiple_windows", [](App&, Invocation&) -> Result<Json> { return true; }),
};

constexpr std::string_view APP_UNSUPPORTED[] = { "bundle_type", "register_listener", "remove_listener" };

}

CommandTable AppCommands::commands() const
{
    return APP_COMMANDS;
}

// Runs the rows with no component, so APP_COMMANDS cannot hold member-function rows.
bool AppCommands::handle(App& app, std::string_view command, Invocation& invocation)
{
    return run_command(APP_COMMANDS, app, command, invocation)
        || refuse_unsupported(APP_UNSUPPORTED, name(), command, invocation);
}

bool PathCommands::handle(App& app, std::string_view command, Invocation& invocation)
{
    Args args(command, invocation);
    auto& reply = invocation.reply;
    auto one_path = [&]() -> Result<sfs::path> {
        auto text = args.text("path");
        if (!text)
            return error(text.error());
        return sfs::path(*text);
    };
    if (command == "resolve_directory") {
        auto directory = args.record<int>("directory", [](Json const& value, auto const&) -> Result<int> {
            if (!value.is_number_integer())
                return error(invalid_type(value, "a base directory number"));
            return value.get<int>();
        });
        // Each failed step rejects and still returns true through the comma operator, because the
        // command was known.
        if (!directory)
            return reply.reject(directory.error()), true;
        auto below = args.optional_text("path");
        if (!below)
            return reply.reject(below.error()), true;
        auto base = base_directory(app, *directory);
        if (!base)
            return reply.reject("unknown path: no folder for base directory " + std::to_string(*directory)), true;
        // With base /data and path x the answer is /data/x; without a path it is the base itself.
        reply.resolve((*below ? *base / **below : *base).string());
    } else if (command == "join" || command == "resolve") {
        auto parts = texts(args, "paths");
        if (!parts)
            return reply.reject(parts.error()), true;
        sfs::path joined;
        if (command == "resolve") {
            std::error_code ec;
            // The error is ignored: on failure current_path gives an empty path, so the parts join
            // from nothing.
            joined = sfs::current_path(ec);
        }
        // An absolute part replaces what came before, so joining a and /b gives /b. With a working
        // folder /w, resolve of a, .. and b gives /w/b after normalizing; join leaves its result
        // unnormalized.
        for (auto const& part : *parts)
            joined /= part;
        reply.resolve(command == "resolve" ? joined.lexically_normal().string() : joined.string());
    } else if (command == "normalize" || command == "is_absolute" || command == "dirname" || command == "extname"
        || command == "basename") {
        auto path = one_path();
        if (!path)
            return reply.reject(path.error()), true;
        if (command == "normalize") {
            reply.resolve(path->lexically_normal().string());
        } else if (command == "is_absolute") {
            reply.resolve(path->is_absolute());
        } else if (command == "dirname") {
            if (!path->has_parent_path())
                return reply.reject("path has no parent: " + path->string()), true;
            reply.resolve(path->parent_path().string());
        } else if (command == "extname") {
            auto ext = path->extension().string();
            if (ext.empty())
                return reply.reject("path has no extension: " + path->string()), true;
            // extension() keeps its dot, which is dropped here, so archive.tar.gz answers gz.
            reply.resolve(ext.substr(1));
        } else {
            auto ext = args.optional_text("ext");
            if (!ext)
                return reply.reject(ext.error()), true;
            auto base = path->filename().string();
            if (base.empty())
                return reply.reject("path has no file name: " + path->string()), true;
            // The suffix is cut only when the name is longer than it: a.txt with ext .txt gives a,
            // while .txt stays .txt.
            if (*ext && base.size() > (*ext)->size() && base.ends_with(**ext))
                base.resize(base.size() - (*ext)->size());
            reply.resolve(base);
        }
    } else {
        return false;
    }
    return true;
}

bool UnsupportedCommands::handle(App&, std::string_view command, Invocation& invocation)
{
    // Every command counts as handled, so calls to these components never come back as unknown.
    invocation.reply.reject(not_supported(m_name, command));
    return true;
}

std::vector<std::unique_ptr<Component>> core_components()
{
    std::vector<std::unique_ptr<Component>> out;
    out.push_back(std::make_unique<EventComponent>());
    out.push_back(std::make_unique<AppCommands>());
    out.push_back(std::make_unique<PathCommands>());
    // Six placeholder components follow, one per name, each refusing all of its commands.
    for (auto const* name : { "image", "menu", "resources", "tray", "webview", "window" })
        out.push_back(std::make_unique<UnsupportedCommands>(name));
    return out;
}

}
