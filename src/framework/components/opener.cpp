#include "framework/components/opener.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/base_directory.h"
#include "framework/page_scripts.h"
#include "framework/platform.h"
#include "framework/scope.h"

namespace fw {

namespace {

std::string with_program(std::optional<std::string> const& with)
{
    return with ? " with " + *with : std::string();
}

}

std::vector<std::string> Opener::page_scripts() const
{
    return { std::string(page_scripts::OPENER) };
}

Result<void> Opener::open_url(App& app, std::string const& url)
{
    return open(app, url);
}

Result<void> Opener::open(App& app, std::string const& target)
{
    Result<void> result;
    app.run_on_main([&] { result = platform_of(app).open_external(target); });
    return result;
}

Result<void> Opener::check_url(
    App& app, ScopeSet const& scope, std::string const& url, std::optional<std::string> const& with)
{
    auto read = read_scope(scope, scope_folders(app), true);
    if (!read)
        return error(read.error());
    if (with || !read->urls.allows(url))
        return error("Not allowed to open url " + url + with_program(with));
    return {};
}

Result<std::filesystem::path> Opener::check_path(
    App& app, ScopeSet const& scope, std::string const& path, std::optional<std::string> const& with)
{
    auto read = read_scope(scope, scope_folders(app), true);
    if (!read)
        return error(read.error());
    auto refused = error("Not allowed to open path " + path + with_program(with));
    if (with || path.find('\0') != std::string::npos)
        return refused;
    auto normal = normalize_for_scope(path);
    if (!normal || read->paths.denies(*normal) || !read->paths.allows(*normal))
        return refused;
    return *normal;
}

namespace {

Result<Json> open_as(App& app, Invocation& invocation, bool is_url)
{
    Args args(is_url ? "open_url" : "open_path", invocation);
    auto target = args.text(is_url ? "url" : "path");
    if (!target)
        return error(target.error());
    auto with = args.optional_text("with");
    if (!with)
        return error(with.error());
    std::string what = *target;
    if (is_url) {
        if (auto ok = Opener::check_url(app, invocation.scope, *target, *with); !ok)
            return error(ok.error());
    } else {
        auto ok = Opener::check_path(app, invocation.scope, *target, *with);
        if (!ok)
            return error(ok.error());
        what = ok->string();
    }
    if (auto opened = platform_of(app).open_external(what); !opened)
        return error(opened.error());
    return nullptr;
}

constexpr Command COMMANDS[] = {
    answered("open_url", [](App& app, Invocation& invocation) { return open_as(app, invocation, true); }),
    answered("open_path", [](App& app, Invocation& invocation) { return open_as(app, invocation, false); }),
};

constexpr std::string_view UNSUPPORTED[] = { "reveal_item_in_dir" };

}

CommandTable Opener::commands() const
{
    return COMMANDS;
}

bool Opener::handle(App& app, std::string_view command, Invocation& invocation)
{
    return run_command(COMMANDS, app, command, invocation)
        || refuse_unsupported(UNSUPPORTED, name(), command, invocation);
}

}
