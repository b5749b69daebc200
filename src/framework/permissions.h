#pragma once

#include "framework/desktop.h"
#include "framework/json.h"
#include "framework/result.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fw {

// Which pages a grant serves: the program's own pages, or remote pages whose URL matches.
struct OriginRule {
    enum class Kind {
        Local,
        Remote,
    };
    Kind kind { Kind::Local };
    std::string url_pattern; // Remote only
    bool operator==(OriginRule const&) const = default;
};

// One grant of one command.
struct CommandGrant {
    std::vector<std::string> windows; // label patterns (glob)
    std::vector<std::string> webviews; // label patterns (glob)
    OriginRule origin;
    std::optional<uint64_t> scope_id;
    bool operator==(CommandGrant const&) const = default;
};

// Allow and deny entries, each a JSON value in its component's entry form ({"path": …} or {"url": …}).
struct ScopeSet {
    std::vector<Json> allow;
    std::vector<Json> deny;
    bool operator==(ScopeSet const&) const = default;
};

// Resolved permission data, generated at build time from the windows' permission sets and read
// only afterwards.
struct PermissionTables {
    std::map<std::string, std::vector<CommandGrant>> allowed_commands;
    std::map<std::string, std::vector<CommandGrant>> denied_commands;
    std::map<uint64_t, ScopeSet> command_scopes;
    std::map<std::string, ScopeSet> global_scopes; // by component name
};

// Glob match of a window or webview label: "*" any run, "?" one character.
bool label_matches(std::string_view pattern, std::string_view label);

// The grants of command that serve this caller; empty when none does (or the command is denied).
std::vector<CommandGrant const*> resolve_grants(
    PermissionTables const& tables, Caller const& caller, std::string_view command);

// The entries a granted call runs with: those of the grants' command scopes, then the component's
// global scope. Fails when a grant names a scope the tables lack.
Result<ScopeSet> scope_of(
    PermissionTables const& tables, std::vector<CommandGrant const*> const& grants, std::string_view component);

// A page's command name, read once: "plugin:<component>|<command>" names a component's command,
// any other name one of the program's own (command the whole name). The views point into the
// text read.
struct CommandName {
    std::string_view full;
    bool of_component { false };
    std::string_view component;
    std::string_view command;
};

// Nothing for a component's command without "|".
std::optional<CommandName> read_command_name(std::string_view name);

// Decides a request. Component commands ("plugin:<name>|<command>") need a grant and get their scope;
// the program's own commands are allowed from its own pages in every window and refused elsewhere;
// the channel-fetch command is never refused. Else the refusal text.
Result<ScopeSet> check_command(PermissionTables const& tables, Caller const& caller, CommandName const& name);
Result<ScopeSet> check_command(PermissionTables const& tables, Caller const& caller, std::string_view command);

// "fs" for "plugin:fs|write_file"; empty for the program's own commands.
std::string_view component_of(std::string_view command);

}
