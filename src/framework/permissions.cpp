/*
 * Decides whether a caller may run a command, and with which scope entries, from build-time
 * tables. check_command parses the name and lets the channel-fetch command through. It admits the
 * program's own commands from local pages only and requires a serving grant for component
 * commands. In resolve_grants one serving deny grant overrides all allows, and scope_of merges the
 * serving grants' command scopes and then the component's global scope.
 */
#include "framework/permissions.h"

#include "framework/bridge_script.h"
#include "framework/wildcard.h"

namespace fw {

namespace {

constexpr std::string_view PLUGIN_PREFIX = "plugin:";

bool any_matches(std::vector<std::string> const& patterns, std::string_view label)
{
    for (auto const& pattern : patterns)
        if (label_matches(pattern, label))
            return true;
    return false;
}

// A grant serves a caller only when its origin kind matches the caller's locality and a remote
// caller's URL matches its pattern. The caller's window label must also match a window pattern, or
// its webview label a webview pattern; a grant with both lists empty serves nobody.
bool serves(CommandGrant const& grant, Caller const& caller)
{
    if (caller.local != (grant.origin.kind == OriginRule::Kind::Local))
        return false;
    if (!caller.local && !wildcard_match(grant.origin.url_pattern, caller.url))
        return false;
    return any_matches(grant.windows, caller.window_label) || any_matches(grant.webviews, caller.webview_label);
}

std::string not_allowed(std::string_view command)
{
    return "Command " + std::string(command) + " not allowed by ACL";
}

}

bool label_matches(std::string_view pattern, std::string_view label)
{
    return wildcard_match(pattern, label);
}

std::optional<CommandName> read_command_name(std::string_view name)
{
    if (!name.starts_with(PLUGIN_PREFIX))
        return CommandName { name, false, {}, name };
    auto rest = name.substr(PLUGIN_PREFIX.size());
    auto bar = rest.find('|');
    if (bar == std::string_view::npos)
        return std::nullopt;
    return CommandName { name, true, rest.substr(0, bar), rest.substr(bar + 1) };
}

std::string_view component_of(std::string_view command)
{
    auto name = read_command_name(command);
    return name ? name->component : std::string_view {};
}

std::vector<CommandGrant const*> resolve_grants(
    PermissionTables const& tables, Caller const& caller, std::string_view command)
{
    std::vector<CommandGrant const*> result;
    // Deny comes first: one serving deny grant returns an empty list, which callers cannot tell
    // apart from having no grant at all.
    if (auto denied = tables.denied_commands.find(std::string(command)); denied != tables.denied_commands.end()) {
        for (auto const& grant : denied->second)
            if (serves(grant, caller))
                return result;
    }
    auto allowed = tables.allowed_commands.find(std::string(command));
    if (allowed == tables.allowed_commands.end())
        return result;
    for (auto const& grant : allowed->second)
        if (serves(grant, caller))
            result.push_back(&grant);
    return result;
}

Result<ScopeSet> scope_of(
    PermissionTables const& tables, std::vector<CommandGrant const*> const& grants, std::string_view component)
{
    ScopeSet scope;
    for (auto const* grant : grants) {
        if (!grant->scope_id)
            continue;
        auto it = tables.command_scopes.find(*grant->scope_id);
        // One unknown scope id fails the whole call, not just that grant; grants without an id add
        // nothing, and duplicate entries are kept.
        if (it == tables.command_scopes.end())
            return error("missing command scope for key " + std::to_string(*grant->scope_id));
        scope.allow.insert(scope.allow.end(), it->second.allow.begin(), it->second.allow.end());
        scope.deny.insert(scope.deny.end(), it->second.deny.begin(), it->second.deny.end());
    }
    if (auto global = tables.global_scopes.find(std::string(component)); global != tables.global_scopes.end()) {
        scope.allow.insert(scope.allow.end(), global->second.allow.begin(), global->second.allow.end());
        scope.deny.insert(scope.deny.end(), global->second.deny.begin(), global->second.deny.end());
    }
    return scope;
}

Result<ScopeSet> check_command(PermissionTables const& tables, Caller const& caller, CommandName const& name)
{
    // Compared before any grant lookup, so this command passes from any caller with an empty
    // scope.
    if (name.full == CHANNEL_FETCH_COMMAND)
        return ScopeSet {};
    if (!name.of_component) {
        // The program defines no grants for its own commands: its own pages may call them all.
        if (caller.local)
            return ScopeSet {};
        return error(not_allowed(name.full));
    }
    auto grants = resolve_grants(tables, caller, name.full);
    if (grants.empty())
        return error(not_allowed(name.full));
    return scope_of(tables, grants, name.component);
}

Result<ScopeSet> check_command(PermissionTables const& tables, Caller const& caller, std::string_view command)
{
    auto name = read_command_name(command);
    if (!name)
        return error(not_allowed(command));
    return check_command(tables, caller, *name);
}

}
