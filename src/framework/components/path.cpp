/*
 * Answers the path commands with path arithmetic on std::filesystem::path. Only resolve reads the
 * working directory, and only resolve_directory asks base_directory for a folder. Each handler
 * reads its arguments through Args, fails with its error, and otherwise returns a string, or a
 * bool for is_absolute.
 */
#include "framework/components/path.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/base_directory.h"

#include <filesystem>

namespace fw {

namespace {

namespace sfs = std::filesystem;

// The whole record fails on the first element that is not a string, so no partial list is
// returned.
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

Result<sfs::path> one_path(Args const& args)
{
    auto text = args.text("path");
    if (!text)
        return error(text.error());
    return sfs::path(*text);
}

Result<Json> resolve_directory(App& app, Invocation& invocation)
{
    Args args("resolve_directory", invocation);
    auto directory = args.record<int>("directory", [](Json const& value, auto const&) -> Result<int> {
        if (!value.is_number_integer())
            return error(invalid_type(value, "a base directory number"));
        return value.get<int>();
    });
    if (!directory)
        return error(directory.error());
    auto below = args.optional_text("path");
    if (!below)
        return error(below.error());
    // Example: a known directory number with path "a/b" gives that base folder followed by /a/b.
    // Without path, the base folder alone is returned.
    auto base = base_directory(app, *directory);
    if (!base)
        return error("unknown path: no folder for base directory " + std::to_string(*directory));
    return (*below ? *base / **below : *base).string();
}

// join puts the parts together as they are; resolve starts from the working folder and
// normalises.
Result<Json> join_paths(Invocation& invocation, bool resolve)
{
    Args args(resolve ? "resolve" : "join", invocation);
    auto parts = texts(args, "paths");
    if (!parts)
        return error(parts.error());
    sfs::path joined;
    if (resolve) {
        std::error_code ec;
        // On failure ec is set and current_path returns an empty path, so resolve then just joins
        // the parts.
        joined = sfs::current_path(ec);
    }
    // An absolute part replaces what came before: join ["a", "/b"] gives "/b". join ["a", "../b"]
    // stays "a/../b", since only resolve normalises.
    for (auto const& part : *parts)
        joined /= part;
    return resolve ? joined.lexically_normal().string() : joined.string();
}

Result<Json> normalize(App&, Invocation& invocation)
{
    auto path = one_path(Args("normalize", invocation));
    if (!path)
        return error(path.error());
    return path->lexically_normal().string();
}

Result<Json> is_absolute(App&, Invocation& invocation)
{
    auto path = one_path(Args("is_absolute", invocation));
    if (!path)
        return error(path.error());
    return path->is_absolute();
}

Result<Json> dirname(App&, Invocation& invocation)
{
    auto path = one_path(Args("dirname", invocation));
    if (!path)
        return error(path.error());
    // A bare name such as "file" has no parent and is an error, not an empty string.
    if (!path->has_parent_path())
        return error("path has no parent: " + path->string());
    return path->parent_path().string();
}

Result<Json> extname(App&, Invocation& invocation)
{
    auto path = one_path(Args("extname", invocation));
    if (!path)
        return error(path.error());
    // extension keeps the dot and covers only the last one: "a.tar.gz" gives "gz", while ".bashrc"
    // has no extension and fails.
    auto ext = path->extension().string();
    if (ext.empty())
        return error("path has no extension: " + path->string());
    return ext.substr(1);
}

Result<Json> basename(App&, Invocation& invocation)
{
    Args args("basename", invocation);
    auto path = one_path(args);
    if (!path)
        return error(path.error());
    auto ext = args.optional_text("ext");
    if (!ext)
        return error(ext.error());
    auto base = path->filename().string();
    if (base.empty())
        return error("path has no file name: " + path->string());
    // The suffix is cut only when the name is longer than it: "x.txt" with ".txt" gives "x", but
    // ".txt" with ".txt" stays ".txt". A path ending in a separator has an empty filename and
    // fails above.
    if (*ext && base.size() > (*ext)->size() && base.ends_with(**ext))
        base.resize(base.size() - (*ext)->size());
    return base;
}

constexpr Command COMMANDS[] = {
    answered("resolve_directory", resolve_directory),
    answered("join", [](App&, Invocation& invocation) { return join_paths(invocation, false); }),
    answered("resolve", [](App&, Invocation& invocation) { return join_paths(invocation, true); }),
    answered("normalize", normalize),
    answered("is_absolute", is_absolute),
    answered("dirname", dirname),
    answered("extname", extname),
    answered("basename", basename),
};

}

CommandTable PathCommands::commands() const
{
    return COMMANDS;
}

}
