/*
 * Tests the command access check. It covers glob matching of labels, which page origin counts as
 * local, and how allowed and denied grants combine over window label, webview label and origin. It
 * also covers how scope entries from grants merge with the component's global scope, and how a
 * command name splits into component and command.
 */
#include "framework/permissions.h"

#include <gtest/gtest.h>

namespace {

using fw::Json;

// A grant for one window-label pattern with no webview patterns and a default origin rule. The
// optional key points into command_scopes.
fw::CommandGrant grant(std::string window, std::optional<uint64_t> scope = std::nullopt)
{
    return fw::CommandGrant { { std::move(window) }, {}, {}, scope };
}

TEST(Permissions, LabelPatternsAreGlobs)
{
    struct Case {
        char const* pattern;
        char const* label;
        bool match;
    };
    // Matching is case-sensitive and covers the whole label: '*' matches any run of chars and '?'
    // exactly one. An empty pattern matches only an empty label.
    for (auto const& c : std::vector<Case> { { "main", "main", true }, { "main", "Main", false },
             { "main", "main2", false }, { "*", "anything", true }, { "pan*", "panel", true },
             { "pan?l", "panel", true }, { "pan?l", "pannel", false }, { "*el", "panel", true }, { "", "", true } })
        EXPECT_EQ(fw::label_matches(c.pattern, c.label), c.match) << c.pattern << " " << c.label;
}

TEST(Permissions, OnlyTheProgramsOwnOriginIsLocal)
{
    struct Case {
        char const* origin;
        bool local;
    };
    for (auto const& c : std::vector<Case> { { "lumivane-app://localhost", true },
             { "lumivane-app://localhost:8080", false }, { "lumivane-app://localhost.evil.test", false },
             { "https://localhost", false }, { "null", false }, { "", false } }) {
        // The page's label fills both the window and the webview label, and the origin is kept as
        // the url. Only the exact origin counts as local: a port, a longer host, another scheme,
        // "null" or an empty origin does not.
        auto caller = fw::Caller::of_page("panel", c.origin);
        EXPECT_EQ(caller.local, c.local) << c.origin;
        EXPECT_EQ(caller.url, c.origin);
        EXPECT_EQ(caller.window_label, "panel");
        EXPECT_EQ(caller.webview_label, "panel");
    }
}

TEST(Permissions, DeniedCommandsWinOverGrants)
{
    fw::PermissionTables tables;
    tables.allowed_commands["plugin:fs|remove"] = { grant("main") };
    tables.denied_commands["plugin:fs|remove"] = { grant("main") };
    // A deny entry refuses the command even when an identical grant allows it.
    auto result = fw::check_command(tables, { "main", "main", true, "" }, "plugin:fs|remove");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Command plugin:fs|remove not allowed by ACL");
}

TEST(Permissions, WebviewPatternAloneGrants)
{
    fw::PermissionTables tables;
    // The grant has no window patterns, so the webview label "side" alone decides.
    tables.allowed_commands["plugin:app|name"] = { fw::CommandGrant { {}, { "side" }, {}, std::nullopt } };
    EXPECT_TRUE(fw::check_command(tables, { "main", "side", true, "" }, "plugin:app|name"));
    EXPECT_FALSE(fw::check_command(tables, { "main", "main", true, "" }, "plugin:app|name"));
}

TEST(Permissions, RemoteGrantsServeMatchingPagesOnly)
{
    fw::PermissionTables tables;
    // A Remote rule matches the page URL against a glob. A local caller does not match it.
    tables.allowed_commands["plugin:app|name"]
        = { fw::CommandGrant { { "main" }, {}, { fw::OriginRule::Kind::Remote, "https://*.example.com/*" }, {} } };
    EXPECT_TRUE(fw::check_command(tables, { "main", "main", false, "https://a.example.com/x" }, "plugin:app|name"));
    EXPECT_FALSE(fw::check_command(tables, { "main", "main", false, "https://evil.test/x" }, "plugin:app|name"));
    EXPECT_FALSE(fw::check_command(tables, { "main", "main", true, "" }, "plugin:app|name"));
}

TEST(Permissions, ScopeEntriesOfEveryGrantThenTheGlobalScope)
{
    fw::PermissionTables tables;
    // The unscoped grant adds nothing. Grant 1 adds its allow and deny entries, then the global
    // scope filed under the component "opener" is appended: allow becomes https then mailto.
    tables.allowed_commands["plugin:opener|open_url"] = { grant("main"), grant("main", 1) };
    // Each ScopeSet is an allow list and then a deny list.
    tables.command_scopes[1] = fw::ScopeSet { { { { "url", "https://*" } } }, { { { "url", "https://bad/*" } } } };
    tables.global_scopes["opener"] = fw::ScopeSet { { { { "url", "mailto:*" } } }, {} };
    auto scope = fw::check_command(tables, { "main", "main", true, "" }, "plugin:opener|open_url");
    ASSERT_TRUE(scope);
    EXPECT_EQ(Json(scope->allow), Json::parse(R"([{"url":"https://*"},{"url":"mailto:*"}])"));
    EXPECT_EQ(Json(scope->deny), Json::parse(R"([{"url":"https://bad/*"}])"));
}

TEST(Permissions, MissingCommandScopeIsReported)
{
    fw::PermissionTables tables;
    // A grant naming a scope key absent from command_scopes is an error, not an empty scope.
    tables.allowed_commands["plugin:fs|exists"] = { grant("main", 9) };
    auto scope = fw::check_command(tables, { "main", "main", true, "" }, "plugin:fs|exists");
    ASSERT_FALSE(scope);
    EXPECT_EQ(scope.error(), "missing command scope for key 9");
}

TEST(Permissions, ComponentOfACommand)
{
    // The component is the text between "plugin:" and the first '|'. A name without the prefix has
    // none.
    EXPECT_EQ(fw::component_of("plugin:fs|write_file"), "fs");
    EXPECT_EQ(fw::component_of("plugin:deep-link|get_current"), "deep-link");
    EXPECT_EQ(fw::component_of("page_ready"), "");
}

TEST(Permissions, CommandNamesAreReadOnce)
{
    struct Case {
        std::string_view text;
        bool of_component;
        std::optional<std::pair<std::string_view, std::string_view>> expected; // component, command
    };
    // The prefix is case-sensitive, and either part may be empty. Text with the prefix but no '|'
    // cannot be read at all.
    std::vector<Case> const cases {
        { "plugin:fs|write_file", true, std::pair { "fs", "write_file" } },
        { "plugin:event|listen", true, std::pair { "event", "listen" } },
        // Only the first bar separates; the rest belongs to the command.
        { "plugin:a|b|c", true, std::pair { "a", "b|c" } },
        { "plugin:|x", true, std::pair { "", "x" } },
        { "plugin:fs|", true, std::pair { "fs", "" } },
        { "page_ready", false, std::pair { "", "page_ready" } },
        { "Plugin:fs|exists", false, std::pair { "", "Plugin:fs|exists" } },
        { "plugin:fs", true, std::nullopt },
        { "plugin:", true, std::nullopt },
    };
    for (auto const& c : cases) {
        auto name = fw::read_command_name(c.text);
        ASSERT_EQ(name.has_value(), c.expected.has_value()) << c.text;
        if (!name)
            continue;
        EXPECT_EQ(name->full, c.text);
        EXPECT_EQ(name->of_component, c.of_component) << c.text;
        EXPECT_EQ(name->component, c.expected->first) << c.text;
        EXPECT_EQ(name->command, c.expected->second) << c.text;
    }
}

// A component's command needs a grant even when its component part is empty.
TEST(Permissions, AnEmptyComponentIsNotTheProgram)
{
    // With empty tables, this name is refused because it counts as a component's command, not the
    // program's command "page_ready".
    fw::PermissionTables tables;
    auto refused = fw::check_command(tables, { "main", "main", true, "" }, "plugin:|page_ready");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Command plugin:|page_ready not allowed by ACL");
}

}
