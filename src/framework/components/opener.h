#pragma once

#include "framework/component.h"
#include "framework/permissions.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace fw {

// Opening URLs and files with the desktop's default handler, within the calling window's scope.
class Opener final : public Component {
public:
    std::string_view name() const override { return "opener"; }
    std::vector<std::string> page_scripts() const override;
    CommandTable commands() const override;
    std::span<std::string_view const> unsupported() const override;

    // What a target names: a URL when it starts with a scheme of two or more letters, else a path.
    // The one place that tells the two apart.
    static OpenTarget classify(std::string_view target);

    // Opens what a page asked for: the target must pass the opener's rules for the page's scope
    // (see check_url and check_path), then the desktop's default handler opens it (a path
    // normalised). Every page's request to open something ends here. Any thread.
    static Result<void> open(
        App& app, ScopeSet const& scope, OpenTarget const& target, std::optional<std::string> const& with);

    // Opens a target that does not say what it is, for the caller that asked: classified, then
    // judged by the scope the caller holds for "open_url" or "open_path". A page without that
    // grant opens nothing. Any thread.
    static Result<void> open_for(App& app, Caller const& caller, std::string_view target);

    // Opens a URL outside the program, on behalf of the program itself (no window's permission
    // set applies). Any thread.
    static Result<void> open_url(App& app, std::string const& url);

    // The opener's rules: a URL must match a URL entry of the scope, a path a path entry (after
    // normalising). No entry names a program, so a call naming one is refused. The refusals are
    // "Not allowed to open url …" and "Not allowed to open path …" (then " with " and the program).
    static Result<void> check_url(
        App& app, ScopeSet const& scope, std::string const& url, std::optional<std::string> const& with);
    static Result<std::filesystem::path> check_path(
        App& app, ScopeSet const& scope, std::string const& path, std::optional<std::string> const& with);
};

}
