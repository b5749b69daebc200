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

bool Opener::handle(App& app, std::string_view command, Invocation& invocation)
{
    if (command == "open_url" || command == "open_path") {
        bool is_url = command == "open_url";
        Args args(command, invocation);
        auto target = args.text(is_url ? "url" : "path");
        if (!target)
            return invocation.reply.reject(target.error()), true;
        auto with = args.optional_text("with");
        if (!with)
            return invocation.reply.reject(with.error()), true;
        std::string what = *target;
        if (is_url) {
            if (auto ok = check_url(app, invocation.scope, *target, *with); !ok)
                return invocation.reply.reject(ok.error()), true;
        } else {
            auto ok = check_path(app, invocation.scope, *target, *with);
            if (!ok)
                return invocation.reply.reject(ok.error()), true;
            what = ok->string();
        }
        if (auto opened = platform_of(app).open_external(what); !opened)
            return invocation.reply.reject(opened.error()), true;
        invocation.reply.resolve(nullptr);
        return true;
    }
    if (command == "reveal_item_in_dir") {
        invocation.reply.reject("opener reveal_item_in_dir is not supported by this host");
        return true;
    }
    return false;
}

}
