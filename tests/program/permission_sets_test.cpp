/*
 * Checks the generated permission tables against hand-written lists of which plugin commands each
 * window may call. names() expands BOTH and MAIN_ONLY from per-component groups into the expected
 * keys of allowed_commands. OWN lists the program's own commands, which carry no plugin prefix.
 * Each test reads fresh tables from permission_tables() and then checks one thing: their counts,
 * what fw::check_command decides for every window label and origin, or the scopes returned for the
 * scoped commands.
 */
#include "framework/bridge_script.h"
#include "framework/permissions.h"
#include "program/generated_config.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using fw::Json;

// One component and the bare names of the commands it exposes; names() turns each pair into a full
// command key.
struct Group {
    char const* component;
    std::vector<char const*> commands;
};

// Flattens groups into keys of the form plugin:component|command, in group order and then command
// order; for example the group app with name gives plugin:app|name. Duplicates are kept, so the
// size checks below count every entry.
std::vector<std::string> names(std::vector<Group> const& groups)
{
    std::vector<std::string> out;
    for (auto const& g : groups)
        for (auto const* c : g.commands)
            out.push_back(std::string("plugin:") + g.component + "|" + c);
    return out;
}

// What both windows may call.
std::vector<std::string> const BOTH = names({
    { "app",
        { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
            "version", "framework_version" } },
    { "event", { "emit", "emit_to", "listen", "unlisten" } },
    { "image", { "from_bytes", "from_path", "new", "rgba", "size" } },
    { "menu",
        { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
            "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
            "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
            "text" } },
    { "path",
        { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" } },
    { "resources", { "close" } },
    { "tray",
        { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
            "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
            "set_visible" } },
    { "webview", { "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" } },
    { "window",
        { "activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
            "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
            "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
            "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position",
            "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme", "title" } },
});

// What only the main window may call.
std::vector<std::string> const MAIN_ONLY = names({
    { "window", { "set_focus" } },
    { "deep-link", { "get_current" } },
    { "dialog", { "message", "open", "save" } },
    { "fs", { "exists", "mkdir", "open", "write", "write_file" } },
    { "notification",
        { "batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active", "get_pending",
            "is_permission_granted", "list_channels", "notify", "permission_state", "register_action_types",
            "register_listener", "remove_active", "request_permission", "show" } },
    { "opener", { "open_url", "open_path", "reveal_item_in_dir" } },
    { "process", { "exit", "restart" } },
    { "updater", { "check", "download", "download_and_install", "install" } },
});

// The program's own commands, named without the plugin: prefix; the matrix test expects each to
// pass from any local caller whatever its window label, and to be refused from a remote one.
std::vector<std::string> const OWN = { "page_ready", "set_app_icon", "store_notify", "reminder_sound",
    "managed_install", "microsoft_store", "system_languages", "open_outside", "export_pdf", "set_menu_bar",
    "menu_bar_count", "menu_bar_hide", "menu_bar_open_main" };

// Window and webview both carry label; local picks the app's own origin, otherwise a remote https
// origin, which no grant in these tables admits.
fw::Caller caller(std::string label, bool local)
{
    return fw::Caller { label, label, local, local ? "lumivane-app://localhost" : "https://example.com" };
}

// The exact refusal text check_command gives for a command the tables do not grant to this caller.
std::string acl(std::string const& command)
{
    return "Command " + command + " not allowed by ACL";
}

// Builds the array of {path: pattern} objects a filesystem scope's allow list is compared against,
// keeping pattern order.
Json paths(std::vector<char const*> patterns)
{
    Json out = Json::array();
    for (auto const* p : patterns)
        out.push_back({ { "path", p } });
    return out;
}

// Each grant names exactly one window, no webview and a local origin, and any scoped grant belongs
// to main. The counts tie together: 92 + 35 = 127 keys, and 220 grants = 2 × 92 + 35 + 1, the
// extra one being the second grant of open_url, which is why main holds 128 and panel 92.
TEST(PermissionSets, TablesHaveTheGrantedSize)
{
    auto tables = lumivane::generated::permission_tables();
    size_t grants = 0, main = 0, panel = 0;
    for (auto const& [name, list] : tables.allowed_commands) {
        for (auto const& grant : list) {
            ++grants;
            ASSERT_EQ(grant.windows.size(), 1u) << name;
            EXPECT_TRUE(grant.webviews.empty()) << name;
            EXPECT_EQ(grant.origin.kind, fw::OriginRule::Kind::Local) << name;
            main += grant.windows[0] == "main";
            panel += grant.windows[0] == "panel";
            if (grant.scope_id) {
                EXPECT_EQ(grant.windows[0], "main") << name;
            }
        }
    }
    EXPECT_EQ(tables.allowed_commands.size(), 127u);
    EXPECT_EQ(grants, 220u);
    EXPECT_EQ(main, 128u);
    EXPECT_EQ(panel, 92u);
    EXPECT_TRUE(tables.denied_commands.empty());
    // With five distinct ids whose first is 1 and last is 5 in key order, the scope ids are
    // exactly 1 through 5; opener is the only component with a global scope.
    EXPECT_EQ(tables.command_scopes.size(), 5u);
    EXPECT_EQ(tables.command_scopes.begin()->first, 1u);
    EXPECT_EQ(tables.command_scopes.rbegin()->first, 5u);
    ASSERT_EQ(tables.global_scopes.size(), 1u);
    EXPECT_EQ(tables.global_scopes.begin()->first, "opener");

    // The key set must equal BOTH plus MAIN_ONLY exactly, so a command added to or dropped from
    // the config fails here until the lists follow.
    std::set<std::string> expected(BOTH.begin(), BOTH.end());
    expected.insert(MAIN_ONLY.begin(), MAIN_ONLY.end());
    std::set<std::string> actual;
    for (auto const& [name, list] : tables.allowed_commands)
        actual.insert(name);
    EXPECT_EQ(actual, expected);
    EXPECT_EQ(BOTH.size(), 92u);
    EXPECT_EQ(MAIN_ONLY.size(), 35u);

    // Counts grants, not keys, so a command with two scoped grants counts twice.
    size_t scoped = 0;
    for (auto const& [name, list] : tables.allowed_commands)
        for (auto const& grant : list)
            scoped += grant.scope_id.has_value();
    EXPECT_EQ(scoped, 7u);
    EXPECT_EQ(tables.allowed_commands.at("plugin:opener|open_url").size(), 2u);
}

// Every listed command, plus commands no set grants and the program's own, is checked from three
// window labels and both origins; settings has no grants, so it reaches only own commands.
TEST(PermissionSets, MatrixOfWindowsAndOrigins)
{
    auto tables = lumivane::generated::permission_tables();
    std::set<std::string> both(BOTH.begin(), BOTH.end());
    std::set<std::string> main_only(MAIN_ONLY.begin(), MAIN_ONLY.end());
    std::vector<std::string> all = BOTH;
    all.insert(all.end(), MAIN_ONLY.begin(), MAIN_ONLY.end());
    // Commands of registered components that no set grants.
    for (auto const* extra : { "plugin:fs|remove", "plugin:fs|read_file", "plugin:window|close",
             "plugin:window-state|save_window_state", "plugin:window-state|restore_state", "plugin:dialog|confirm",
             "plugin:deep-link|register", "plugin:nothing|at_all" })
        all.push_back(extra);
    all.insert(all.end(), OWN.begin(), OWN.end());

    for (auto const& command : all) {
        // Own commands are allowed for any local caller regardless of its window.
        bool own = !command.starts_with("plugin:");
        for (auto const* label : { "main", "panel", "settings" }) {
            for (bool local : { true, false }) {
                std::string window = label;
                // BOTH commands are granted to main and panel, MAIN_ONLY commands to main alone;
                // the extras, including an unknown component, are never granted.
                bool granted = (both.contains(command) && (window == "main" || window == "panel"))
                    || (main_only.contains(command) && window == "main");
                // Every grant requires a local origin, so a remote caller is refused all of these.
                bool expect_allowed = local && (own || granted);
                auto result = fw::check_command(tables, caller(label, local), command);
                EXPECT_EQ(result.has_value(), expect_allowed)
                    << command << " from " << label << (local ? " (local)" : " (remote)");
                // The message is checked only when the call was refused as expected, so a wrong
                // allow shows as a single failure.
                if (!expect_allowed && !result) {
                    EXPECT_EQ(result.error(), acl(command));
                }
            }
        }
    }
    // The channel-fetch command is never refused.
    for (auto const* label : { "main", "panel", "settings" })
        for (bool local : { true, false })
            EXPECT_TRUE(fw::check_command(tables, caller(label, local), fw::CHANNEL_FETCH_COMMAND));
}

// Scopes are read as the main window sees them from the local origin; the lambda dereferences the
// result, so it assumes the command is granted.
TEST(PermissionSets, ScopesOfTheGrantedCalls)
{
    auto tables = lumivane::generated::permission_tables();
    auto scope = [&](char const* command) { return *fw::check_command(tables, caller("main", true), command); };
    // All five fs commands share the same four folder patterns, in this order, and no deny
    // entries.
    Json const folders = paths({ "$DOWNLOAD/**", "$DOCUMENT/**", "$DESKTOP/**", "$APPCACHE/**" });
    for (auto const* command :
        { "plugin:fs|write_file", "plugin:fs|open", "plugin:fs|write", "plugin:fs|mkdir", "plugin:fs|exists" }) {
        auto s = scope(command);
        EXPECT_EQ(Json(s.allow), folders) << command;
        EXPECT_TRUE(s.deny.empty());
    }
    // The opener global scope is appended after each command's own entries: open_url gets its two
    // URL patterns first, open_path its cache folder, and reveal_item_in_dir only the global ones.
    Json const global = Json::array(
        { { { "url", "mailto:*" } }, { { "url", "tel:*" } }, { { "url", "http://*" } }, { { "url", "https://*" } } });
    auto open_url = scope("plugin:opener|open_url");
    Json expected_url = Json::array({ { { "url", "https://*" } }, { { "url", "http://localhost:*" } } });
    for (auto const& entry : global)
        expected_url.push_back(entry);
    EXPECT_EQ(Json(open_url.allow), expected_url);

    auto open_path = scope("plugin:opener|open_path");
    Json expected_path = paths({ "$APPCACHE/**" });
    for (auto const& entry : global)
        expected_path.push_back(entry);
    EXPECT_EQ(Json(open_path.allow), expected_path);

    EXPECT_EQ(Json(scope("plugin:opener|reveal_item_in_dir").allow), global);
    // save is granted with no scope entries at all.
    EXPECT_TRUE(scope("plugin:dialog|save").allow.empty());
}

}
