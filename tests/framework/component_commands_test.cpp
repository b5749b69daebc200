// The components' own commands, called as the router calls them: each answers with its texts
// before handle returns (on the main thread), and a name a component does not know is left
// unanswered for the router's "not found".

#include "framework/components/app_identity.h"
#include "framework/components/event.h"
#include "framework/components/path.h"
#include "framework/components/unsupported.h"
#include "support/host_session.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using fw::Json;

fw::Component* component_named(fw::App& app, std::string_view name)
{
    for (fw::Component* component :
        std::initializer_list<fw::Component*> { app.component<fw::AppCommands>(), app.component<fw::PathCommands>(),
            app.component<fw::EventComponent>(), app.component<fw::Fs>(), app.component<fw::Process>(),
            app.component<fw::Updater>(), app.component<fw::Dialog>(), app.component<fw::UnsupportedCommands>() })
        if (component && component->name() == name)
            return component;
    return nullptr;
}

struct Case {
    char const* component;
    char const* command;
    Json args;
    // Nothing when the component does not know the command.
    std::optional<bool> ok;
    Json value;
};

TEST(ComponentCommands, AnswerAtOnceWithTheirTexts)
{
    std::vector<Case> const cases {
        { "app", "identifier", Json::object(), true, "app.lumivane.desktop" },
        { "app", "framework_version", Json::object(), true, fw::FRAMEWORK_VERSION },
        { "app", "supports_multiple_windows", Json::object(), true, true },
        { "app", "bundle_type", Json::object(), false, "app bundle_type is not supported by this host" },
        { "app", "remove_listener", Json::object(), false, "app remove_listener is not supported by this host" },
        { "app", "nope", Json::object(), std::nullopt, nullptr },

        { "path", "normalize", { { "path", "/a/./b/../c" } }, true, "/a/c" },
        { "path", "normalize", Json::object(), false,
            "invalid args `path` for command `normalize`: command normalize missing required key path" },
        { "path", "is_absolute", { { "path", "a/b" } }, true, false },
        { "path", "is_absolute", { { "path", "/a" } }, true, true },
        { "path", "dirname", { { "path", "/a/b.txt" } }, true, "/a" },
        { "path", "dirname", { { "path", "b.txt" } }, false, "path has no parent: b.txt" },
        { "path", "extname", { { "path", "/a/b.tar.gz" } }, true, "gz" },
        { "path", "extname", { { "path", "/a/b" } }, false, "path has no extension: /a/b" },
        { "path", "basename", { { "path", "/a/b.txt" }, { "ext", ".txt" } }, true, "b" },
        // An extension that is the whole name stays.
        { "path", "basename", { { "path", "/a/.txt" }, { "ext", ".txt" } }, true, ".txt" },
        { "path", "basename", { { "path", "/" } }, false, "path has no file name: /" },
        { "path", "basename", { { "path", "/a" }, { "ext", 3 } }, false,
            "invalid args `ext` for command `basename`: invalid type: integer `3`, expected a string" },
        { "path", "join", { { "paths", { "a", "b", "c.txt" } } }, true, "a/b/c.txt" },
        { "path", "join", { { "paths", "a" } }, false,
            "invalid args `paths` for command `join`: invalid type: string \"a\", expected a sequence" },
        { "path", "resolve", { { "paths", { "/x/y", "../z" } } }, true, "/x/z" },
        { "path", "resolve", { { "paths", { "/x", 1 } } }, false,
            "invalid args `paths` for command `resolve`: invalid type: integer `1`, expected a string" },
        { "path", "resolve_directory", { { "directory", 999 } }, false,
            "unknown path: no folder for base directory 999" },
        { "path", "resolve_directory", { { "directory", "home" } }, false,
            "invalid args `directory` for command `resolve_directory`: invalid type: string \"home\", expected a "
            "base directory number" },
        { "path", "nope", Json::object(), std::nullopt, nullptr },

        { "event", "emit", { { "event", "x" }, { "payload", 1 } }, true, nullptr },
        { "event", "emit", Json::array(), false, "invalid args for command `emit`: expected an object" },
        { "event", "listen", { { "handler", 1 } }, false,
            "invalid args `event` for command `listen`: missing event name" },
        { "event", "unlisten", { { "event", "" } }, false,
            "invalid args `event` for command `unlisten`: missing event name" },
        { "event", "listen", { { "event", "x" }, { "handler", -1 } }, false,
            "invalid args `handler` for command `listen`: expected a callback id" },
        { "event", "unlisten", { { "event", "x" } }, false,
            "invalid args `eventId` for command `unlisten`: expected an id" },
        { "event", "unlisten", { { "event", "x" }, { "eventId", 12345u } }, true, nullptr },
        { "event", "emit_to", { { "event", "x" }, { "target", 1 } }, false,
            "invalid args `target` for command `emit_to`: expected a window label" },
        { "event", "emit_to", { { "event", "x" }, { "target", "nowhere" } }, true, nullptr },
        { "event", "nope", { { "event", "x" } }, std::nullopt, nullptr },

        { "fs", "open", Json::object(), false, "fs open is not supported by this host" },
        { "fs", "write", Json::object(), false, "fs write is not supported by this host" },
        { "fs", "exists", { { "path", "/etc/passwd" } }, false, "forbidden path: /etc/passwd" },
        { "fs", "mkdir", { { "path", "/tmp/x" }, { "options", { { "recursive", "yes" } } } }, false,
            "invalid args `options` for command `mkdir`: invalid type: string \"yes\", expected a boolean" },
        { "fs", "write_file", Json::object(), false,
            "unexpected invoke body: write_file takes the file's bytes as the body" },
        { "fs", "read_file", Json::object(), std::nullopt, nullptr },

        { "process", "exit", { { "code", "1" } }, false,
            "invalid args `code` for command `exit`: invalid type: string \"1\", expected i32" },
        { "process", "nope", Json::object(), std::nullopt, nullptr },

        { "updater", "download", Json::object(), false,
            "updater download is not supported by this host: use download_and_install" },
        { "updater", "install", Json::object(), false,
            "updater install is not supported by this host: use download_and_install" },
        { "updater", "download_and_install", { { "rid", "1" } }, false,
            "invalid args `rid` for command `download_and_install`: invalid type: string \"1\", expected u32" },
        { "updater", "nope", Json::object(), std::nullopt, nullptr },

        { "dialog", "message", Json::object(), false,
            "invalid args `message` for command `message`: command message missing required key message" },
        { "dialog", "open", { { "options", 1 } }, false,
            "invalid args `options` for command `open`: invalid type: integer `1`, expected struct DialogOptions" },
        { "dialog", "save", { { "options", { { "title", 1 } } } }, false,
            "invalid args `options` for command `save`: invalid type: integer `1`, expected a string" },
        { "dialog", "confirm", Json::object(), std::nullopt, nullptr },

        { "image", "from_bytes", Json::object(), false, "image from_bytes is not supported by this host" },
    };
    testing_support::TempHome home;
    testing_support::HostSession host;
    host.run([&] {
        for (auto const& c : cases) {
            auto label = std::string(c.component) + " " + c.command + " " + c.args.dump();
            auto* component = component_named(host.app(), c.component);
            ASSERT_NE(component, nullptr) << label;
            std::optional<std::pair<bool, Json>> answer;
            fw::Invocation invocation;
            invocation.command = std::string("plugin:") + c.component + "|" + c.command;
            invocation.caller = { "main", "main", true, fw::APP_ORIGIN };
            invocation.payload = c.args;
            invocation.reply = fw::Reply([&answer](bool ok, Json value) { answer.emplace(ok, std::move(value)); });
            bool handled = component->handle(host.app(), c.command, invocation);
            EXPECT_EQ(handled, c.ok.has_value()) << label;
            if (!c.ok) {
                EXPECT_FALSE(answer) << label;
                continue;
            }
            ASSERT_TRUE(answer) << label << ": no answer before handle returned";
            EXPECT_EQ(answer->first, *c.ok) << label;
            EXPECT_EQ(answer->second, c.value) << label;
        }
    });
}

}
