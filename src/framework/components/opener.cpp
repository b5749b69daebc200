/*
 * Decides whether a page may open a URL or a path and passes allowed targets to the desktop.
 * classify sorts text into URL or path. open applies check_url or check_path against the scope's
 * read form, then calls hand_to_desktop, which runs the platform's open_external on the main
 * thread. open_for looks up the caller's scope for the command that matches the class, while
 * open_url skips every check. The page commands open_url and open_path take the kind from the
 * command's name, not from classify.
 */
#include "framework/components/opener.h"

#include "framework/app.h"
#include "framework/args.h"
#include "framework/base_directory.h"
#include "framework/page_scripts.h"
#include "framework/platform.h"
#include "framework/scope.h"

namespace fw {

namespace {

// Suffix for refusal messages: empty without a program, else " with " and the program's name.
std::string with_program(std::optional<std::string> const& with)
{
    return with ? " with " + *with : std::string();
}

// The backend acts on the target as classified; it decides nothing about it.
Result<void> hand_to_desktop(App& app, OpenTarget const& target)
{
    // result is read after run_on_main returns, so this relies on the lambda having run by then.
    Result<void> result;
    app.run_on_main([&] { result = platform_of(app).open_external(target); });
    return result;
}

}

std::vector<std::string> Opener::page_scripts() const
{
    return { std::string(page_scripts::OPENER) };
}

OpenTarget Opener::classify(std::string_view target)
{
    auto path = OpenTarget { OpenTarget::Kind::Path, std::string(target) };
    auto colon = target.find(':');
    if (colon == std::string_view::npos || colon < 2)
        return path;
    for (size_t i = 0; i < colon; ++i) {
        char c = target[i];
        bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        // After the first letter, digits, '+', '-' and '.' are also allowed, so "a1:x" is a URL
        // and "1a:x" a path.
        if (!letter && (i == 0 || !((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.')))
            return path;
    }
    return OpenTarget { OpenTarget::Kind::Url, std::string(target) };
}

Result<void> Opener::open(
    App& app, ScopeSet const& scope, OpenTarget const& target, std::optional<std::string> const& with)
{
    if (target.kind == OpenTarget::Kind::Url) {
        if (auto ok = check_url(app, scope, target.text, with); !ok)
            return error(ok.error());
        return hand_to_desktop(app, target);
    }
    auto path = check_path(app, scope, target.text, with);
    if (!path)
        return error(path.error());
    return hand_to_desktop(app, OpenTarget { OpenTarget::Kind::Path, path->string() });
}

Result<void> Opener::open_for(App& app, Caller const& caller, std::string_view text)
{
    auto target = classify(text);
    auto command = target.kind == OpenTarget::Kind::Url ? "plugin:opener|open_url" : "plugin:opener|open_path";
    auto scope = check_command(app.context().permissions, caller, command);
    if (!scope)
        return error(scope.error());
    return open(app, *scope, target, std::nullopt);
}

Result<void> Opener::open_url(App& app, std::string const& url)
{
    return hand_to_desktop(app, OpenTarget { OpenTarget::Kind::Url, url });
}

Result<void> Opener::check_url(
    App& app, ScopeSet const& scope, std::string const& url, std::optional<std::string> const& with)
{
    auto read = read_scope(scope, scope_folders(app), true);
    if (!read)
        return error(read.error());
    // A named program is refused even when the URL itself is in scope.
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
    // A NUL byte is refused before the path is normalised.
    if (with || path.find('\0') != std::string::npos)
        return refused;
    auto normal = normalize_for_scope(path);
    // A deny entry wins over any allow entry. The normalised path, not the text given, is what
    // open hands on.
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
    // The command's name says what the target is.
    auto kind = is_url ? OpenTarget::Kind::Url : OpenTarget::Kind::Path;
    if (auto opened = Opener::open(app, invocation.scope, OpenTarget { kind, std::move(*target) }, *with); !opened)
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

std::span<std::string_view const> Opener::unsupported() const
{
    return UNSUPPORTED;
}

}
