#pragma once

#include "framework/permissions.h"
#include "framework/result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Resolves the folder variable of a path pattern ("DOCUMENT" of "$DOCUMENT/**").
using FolderLookup = std::function<std::optional<std::filesystem::path>(std::string_view name)>;

// The form in which scope checks see a path: absolute, "." and ".." resolved, the symlinks of
// the part that exists resolved, a link whose target is missing followed to that target (where
// the kernel would create the file), no trailing separator. Nothing for a relative path or one whose
// existing part cannot be resolved or that goes round in links. Operations act on this form, so
// what is checked is what is touched.
std::optional<std::filesystem::path> normalize_for_scope(std::filesystem::path const& path);

// A literal folder (normalised) and a glob for what lies below it, one pattern per component:
// "*" and "?" within a component, "**" for any number of components (none included).
struct PathRule {
    std::filesystem::path base;
    std::vector<std::string> below;
};

// "$VAR/rest" or an absolute pattern; nothing when the variable is unknown or has no folder.
std::optional<PathRule> path_rule(std::string_view pattern, FolderLookup const& folders);
bool path_rule_matches(PathRule const& rule, std::filesystem::path const& normal);

struct PathScope {
    std::vector<PathRule> allow;
    std::vector<PathRule> deny;
    bool allows(std::filesystem::path const& normal) const;
    bool denies(std::filesystem::path const& normal) const;
};

// Whole-text match where "*" stands for any run of characters, "/" included.
bool url_pattern_matches(std::string_view pattern, std::string_view url);

struct UrlScope {
    std::vector<std::string> allow;
    std::vector<std::string> deny;
    bool allows(std::string_view url) const;
};

// Reads scope entries: {"path": pattern} (and {"url": pattern} where urls_too is set). An entry of
// another form fails with "error deserializing scope: …".
struct ReadScope {
    PathScope paths;
    UrlScope urls;
};
Result<ReadScope> read_scope(ScopeSet const& scope, FolderLookup const& folders, bool urls_too);

}
