// What the framework offers the program of the desktop: the notification-area icon with its
// handlers, monitors, languages and window operations, all through fw::App.

#include "framework/app.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the handlers given to the Builder received.
std::vector<fw::TrayEvent> g_tray_events;
// The handlers are plain functions, so they report into these globals, which SetUp clears before
// each test.
std::vector<std::string> g_menu_choices;

void record_tray_event(fw::App&, fw::TrayEvent const& event)
{
    g_tray_events.push_back(event);
}

void record_menu_choice(fw::App&, std::string const& id)
{
    g_menu_choices.push_back(id);
}

class DesktopSurface : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_tray_events.clear();
        g_menu_choices.clear();
    }

    // Builds an application without windows on the headless backend and runs body in its loop.
    void run(std::function<void(fw::App&, headless::Platform&)> const& body, bool with_handlers = true)
    {
        auto platform = std::make_unique<headless::Platform>();
        // The raw pointer is taken before ownership moves into the Builder; it stays usable while
        // the app built from it is alive inside run.
        auto* backend = platform.get();
        fw::Builder builder(std::move(platform));
        // Leaving the handlers out lets a test check what happens to events that nobody receives.
        if (with_handlers)
            builder.on_tray_event(record_tray_event).on_menu_event(record_menu_choice);
        fw::AppContext context;
        context.config.identifier = "app.lumivane.test";
        auto app = builder.build(std::move(context));
        // On failure the ASSERT returns from run, so the body never runs.
        ASSERT_TRUE(app.has_value()) << app.error();
        // The script runs inside the app's loop, and exit(0) after the body ends that loop so that
        // run returns.
        backend->set_script([&](headless::Platform& hp) {
            body(**app, hp);
            hp.exit(0);
        });
        (*app)->run();
    }

    testing_support::TempHome m_home;
};

fw::TrayOptions tray_options(std::string id)
{
    fw::TrayOptions options;
    options.id = std::move(id);
    options.tooltip = "Today";
    options.menu = { { "open", "Open", false, true } };
    return options;
}

TEST_F(DesktopSurface, TrayIsCreatedChangedAndRemovedById)
{
    run([](fw::App& app, headless::Platform& hp) {
        auto tray = app.create_tray(tray_options("icon"));
        ASSERT_TRUE(tray.has_value()) << tray.error();
        EXPECT_EQ(tray->id(), "icon");
        ASSERT_TRUE(hp.trays().contains("icon"));

        std::vector<fw::MenuItem> menu { { "open", "Öffnen", false, true }, { "", "", true, true },
            { "quit", "Beenden", false, false } };
        EXPECT_TRUE(app.tray("icon").set_menu(menu));
        EXPECT_TRUE(app.tray("icon").set_tooltip("3 left"));
        EXPECT_EQ(hp.trays().at("icon").options.menu, menu);
        EXPECT_EQ(hp.trays().at("icon").options.tooltip, "3 left");

        // A second icon with the same id is refused; the first stays as it was.
        EXPECT_FALSE(app.create_tray(tray_options("icon")));
        EXPECT_EQ(hp.trays().at("icon").options.tooltip, "3 left");

        ASSERT_TRUE(app.find_tray("icon"));
        EXPECT_EQ(app.find_tray("icon")->id(), "icon");
        EXPECT_FALSE(app.find_tray("other"));

        // Removing through the handle clears the icon from the backend as well as from the app's
        // lookup.
        EXPECT_TRUE(tray->remove());
        EXPECT_FALSE(hp.trays().contains("icon"));
        EXPECT_FALSE(app.find_tray("icon"));
    });
}

TEST_F(DesktopSurface, CallsOnAnAbsentTrayFail)
{
    run([](fw::App& app, headless::Platform& hp) {
        struct Case {
            char const* what;
            std::function<fw::Result<void>(fw::Tray const&)> call;
        };
        std::vector<Case> cases {
            { "menu", [](fw::Tray const& t) { return t.set_menu({}); } },
            { "tooltip", [](fw::Tray const& t) { return t.set_tooltip("x"); } },
            { "remove", [](fw::Tray const& t) { return t.remove(); } },
        };
        for (auto const& c : cases) {
            // tray("missing") gives a handle even though no icon has that id; each call made
            // through it must fail without creating an icon in the backend.
            auto result = c.call(app.tray("missing"));
            EXPECT_FALSE(result) << c.what;
        }
        EXPECT_TRUE(hp.trays().empty());
    });
}

TEST_F(DesktopSurface, TrayAndMenuEventsReachTheBuildersHandlers)
{
    run([](fw::App&, headless::Platform& hp) {
        fw::TrayEvent click;
        click.id = "icon";
        click.button = fw::MouseButton::Left;
        click.rect = { { 1800, 0 }, { 24, 24 } };
        hp.user_tray_event(click);
        hp.user_menu_click("quit");
    });
    // These checks come after run returns, because the handlers record what they receive during
    // the loop.
    ASSERT_EQ(g_tray_events.size(), 1u);
    EXPECT_EQ(g_tray_events[0].id, "icon");
    EXPECT_EQ(g_tray_events[0].rect, (fw::PhysicalRect { { 1800, 0 }, { 24, 24 } }));
    EXPECT_EQ(g_menu_choices, std::vector<std::string> { "quit" });
}

TEST_F(DesktopSurface, EventsWithoutHandlersAreDropped)
{
    run(
        [](fw::App&, headless::Platform& hp) {
            // A default TrayEvent is enough here, because only whether any handler runs is
            // checked.
            hp.user_tray_event(fw::TrayEvent {});
            hp.user_menu_click("open");
        },
        false);
    EXPECT_TRUE(g_tray_events.empty());
    EXPECT_TRUE(g_menu_choices.empty());
}

TEST_F(DesktopSurface, MonitorsAndLanguagesComeFromTheBackend)
{
    fw::Monitor left { { { 0, 0 }, { 1920, 1080 } }, { { 0, 0 }, { 1920, 1040 } }, 1.0 };
    fw::Monitor right { { { 1920, 0 }, { 3840, 2160 } }, { { 1920, 32 }, { 3840, 2128 } }, 2.0 };
    run([&](fw::App& app, headless::Platform& hp) {
        // An empty list gives no monitors and no primary; with two given, the first one given,
        // left, is reported as primary.
        hp.set_monitors({});
        EXPECT_TRUE(app.monitors().empty());
        EXPECT_FALSE(app.primary_monitor());
        hp.set_monitors({ left, right });
        hp.set_languages({ "de-DE", "fr" });
        EXPECT_EQ(app.monitors(), (std::vector<fw::Monitor> { left, right }));
        EXPECT_EQ(app.primary_monitor(), left);
        EXPECT_EQ(app.preferred_languages(), (std::vector<std::string> { "de-DE", "fr" }));
        EXPECT_TRUE(app.on_main_thread());
    });
}

TEST_F(DesktopSurface, WindowOperationsGoToTheWindowOfTheHandle)
{
    run([](fw::App& app, headless::Platform& hp) {
        fw::WindowOptions options;
        options.label = "panel";
        // The window starts hidden, so the show() below is what makes the backend's visible flag
        // true.
        options.visible = false;
        auto panel = app.create_window(options);
        ASSERT_TRUE(panel.has_value()) << panel.error();
        EXPECT_TRUE(panel->set_title("Today"));
        EXPECT_TRUE(panel->set_size({ 300, 400 }));
        EXPECT_TRUE(panel->show());
        EXPECT_EQ(hp.window("panel")->options.title, "Today");
        EXPECT_EQ(hp.window("panel")->size, (fw::PhysicalSize { 300, 400 }));
        EXPECT_TRUE(hp.window("panel")->visible);
        EXPECT_EQ(panel->is_visible().value_or(false), true);
        // Physical pixels go to the backend as they are, logical ones scaled by the window's factor.
        hp.window("panel")->scale = 1.5;
        // The backend's factor is 1.5, so the logical position (-1200, 338) becomes (-1800, 507),
        // while the physical (-1801, 507) is passed on unscaled. Because the two results differ,
        // the second write can be seen.
        EXPECT_TRUE(panel->set_position(fw::PhysicalPosition { -1801, 507 }));
        EXPECT_EQ(hp.window("panel")->position, (fw::PhysicalPosition { -1801, 507 }));
        EXPECT_TRUE(panel->set_position(fw::LogicalPosition { -1200, 338 }));
        EXPECT_EQ(hp.window("panel")->position, (fw::PhysicalPosition { -1800, 507 }));

        // A handle whose window has gone fails instead of reaching another window.
        EXPECT_TRUE(panel->close());
        EXPECT_FALSE(app.get_window("panel"));
        EXPECT_FALSE(panel->show());
        EXPECT_FALSE(panel->is_visible());
        EXPECT_FALSE(panel->set_position(fw::PhysicalPosition { 0, 0 }));
    });
}

}
