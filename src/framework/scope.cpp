/*
 * Turns scope entries into path rules and URL patterns, and checks normalised paths and URLs
 * against them. path_rule resolves a leading "$NAME" through the FolderLookup and normalises the
 * literal base, leaving one glob part per component below it; path_rule_matches then needs a path
 * in the same normal form. PathScope reports allow and deny matches separately, while UrlScope
 * combines them itself.
 */
#include "framework/scope.h"

#include "framework/wildcard.h"

#include <sys/stat.h>

namespace fw {

namespace {

namespace sfs = std::filesystem;

bool component_matches(std::string_view pattern, std::string_view text)
{
    // Within one path component.
    return wildcard_match(pattern, text);
}

// Matches glob[g..] against all of parts[i..]; "**" tries every split from taking no part to
// taking every remaining one. For example, {"**", "*.txt"} against {"a", "b.txt"} fails at k=0 and
// succeeds at k=1.
bool glob_matches(std::vector<std::string> const& glob, size_t g, std::vector<std::string> const& parts, size_t i)
{
    if (g == glob.size())
        return i == parts.size();
    if (glob[g] == "**") {
        for (size_t k = i; k <= parts.size(); ++k)
            if (glob_matches(glob, g + 1, parts, k))
                return true;
        return false;
    }
    return i < parts.size() && component_matches(glob[g], parts[i]) && glob_matches(glob, g + 1, parts, i + 1);
}

bool has_wildcard(std::string_view part)
{
    return part.find_first_of("*?") != std::string_view::npos;
}

std::string entry_text(Json const& entry)
{
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}

namespace {

// How many links the kernel follows before it gives up with ELOOP.
constexpr int MAX_LINK_HOPS = 40;

// The path as the kernel will resolve it when a file is opened or made there. weakly_canonical
// stops at a link whose target is missing and keeps the link's own name; the kernel follows it
// and creates the target, so each such link is followed here too.
std::optional<sfs::path> resolve_links(sfs::path path)
{
    for (int hops = 0; hops <= MAX_LINK_HOPS; ++hops) {
        std::error_code ec;
        auto normal = sfs::weakly_canonical(path, ec);
        if (ec)
            return std::nullopt;
        sfs::path existing;
        auto part = normal.begin();
        // stat follows links, so the walk stops at the first component that is missing, including
        // a link whose target is missing.
        for (; part != normal.end(); ++part) {
            struct stat info { };
            if (::stat((existing / *part).c_str(), &info) != 0)
                break;
            existing /= *part;
        }
        if (part == normal.end())
            return normal;
        auto missing = existing / *part;
        struct stat info { };
        // The first missing component is a plain name the kernel would create as it stands, so the
        // normal form is final.
        if (::lstat(missing.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return normal;
        auto target = sfs::read_symlink(missing, ec);
        if (ec)
            return std::nullopt;
        // A relative target counts from the link's folder, and the components after the link are
        // appended; /a/l pointing to x, inside /a/l/f, gives /a/x/f for the next round.
        path = target.is_absolute() ? target : existing / target;
        for (++part; part != normal.end(); ++part)
            path /= *part;
    }
    return std::nullopt;
}

}

std::optional<sfs::path> normalize_for_scope(sfs::path const& path)
{
    if (!path.is_absolute())
        return std::nullopt;
    // ".." is resolved on the text first, so that no ".." is left to climb out of a folder once
    // the symlinks of the existing part have been resolved.
    auto normal = resolve_links(path.lexically_normal());
    if (!normal)
        return std::nullopt;
    normal = normal->lexically_normal();
    // A trailing separator leaves an empty filename: "/a/b/" becomes "/a/b", while the root "/"
    // stays as it is.
    if (!normal->has_filename() && *normal != normal->root_path())
        normal = normal->parent_path();
    return normal;
}

std::optional<PathRule> path_rule(std::string_view pattern, FolderLookup const& folders)
{
    sfs::path base;
    std::string_view rest = pattern;
    if (pattern.starts_with("$")) {
        auto slash = pattern.find('/');
        auto name = pattern.substr(1, slash == std::string_view::npos ? std::string_view::npos : slash - 1);
        auto folder = folders(name);
        if (!folder || !folder->is_absolute())
            return std::nullopt;
        base = *folder;
        rest = slash == std::string_view::npos ? std::string_view {} : pattern.substr(slash + 1);
    } else if (pattern.starts_with("/")) {
        base = "/";
        rest = pattern.substr(1);
    } else {
        return std::nullopt;
    }
    PathRule rule;
    bool literal = true;
    size_t start = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i < rest.size() && rest[i] != '/')
            continue;
        auto part = rest.substr(start, i - start);
        start = i + 1;
        if (part.empty() || part == ".")
            continue;
        if (literal && !has_wildcard(part)) {
            base /= sfs::path(std::string(part));
            continue;
        }
        literal = false;
        rule.below.emplace_back(part);
    }
    auto normal = normalize_for_scope(base);
    if (!normal)
        return std::nullopt;
    rule.base = *normal;
    return rule;
}

bool path_rule_matches(PathRule const& rule, sfs::path const& normal)
{
    // The base must be a component-wise prefix of the path, and the rest is matched against the
    // glob; an empty glob matches only the base itself.
    auto b = rule.base.begin();
    auto n = normal.begin();
    for (; b != rule.base.end(); ++b, ++n) {
        if (n == normal.end() || *n != *b)
            return false;
    }
    std::vector<std::string> parts;
    for (; n != normal.end(); ++n)
        if (!n->empty())
            parts.push_back(n->string());
    return glob_matches(rule.below, 0, parts, 0);
}

bool PathScope::allows(sfs::path const& normal) const
{
    for (auto const& rule : allow)
        if (path_rule_matches(rule, normal))
            return true;
    return false;
}

bool PathScope::denies(sfs::path const& normal) const
{
    for (auto const& rule : deny)
        if (path_rule_matches(rule, normal))
            return true;
    return false;
}

bool url_pattern_matches(std::string_view pattern, std::string_view url)
{
    return wildcard_match(pattern, url, Wildcards::StarOnly);
}

bool UrlScope::allows(std::string_view url) const
{
    // Deny is checked first, so a URL that matches both lists is refused.
    for (auto const& pattern : deny)
        if (url_pattern_matches(pattern, url))
            return false;
    for (auto const& pattern : allow)
        if (url_pattern_matches(pattern, url))
            return true;
    return false;
}

Result<ReadScope> read_scope(ScopeSet const& scope, FolderLookup const& folders, bool urls_too)
{
    ReadScope out;
    // Each entry must be an object whose only member is a string "path", or a string "url" when
    // urls_too is set. A path whose rule cannot be built is dropped without error.
    auto read = [&](Json const& entry, std::vector<PathRule>& paths, std::vector<std::string>& urls) -> Result<void> {
        if (entry.is_object() && entry.size() == 1) {
            if (auto it = entry.find("path"); it != entry.end() && it->is_string()) {
                // A variable without a folder on this system admits nothing.
                if (auto rule = path_rule(it->get<std::string>(), folders))
                    paths.push_back(std::move(*rule));
                return {};
            }
            if (auto it = entry.find("url"); urls_too && it != entry.end() && it->is_string()) {
                urls.push_back(it->get<std::string>());
                return {};
            }
        }
        return error("error deserializing scope: unexpected entry " + entry_text(entry)
            + (urls_too ? ", expected {\"path\": text} or {\"url\": text}" : ", expected {\"path\": text}"));
    };
    // The first bad entry, allow list before deny list, ends the whole read with its message.
    for (auto const& entry : scope.allow)
        if (auto r = read(entry, out.paths.allow, out.urls.allow); !r)
            return error(r.error());
    for (auto const& entry : scope.deny)
        if (auto r = read(entry, out.paths.deny, out.urls.deny); !r)
            return error(r.error());
    return out;
}

}
