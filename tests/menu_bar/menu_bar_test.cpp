/*
 * Drives the menu-bar feature through a headless platform. It covers the set_menu_bar,
 * menu_bar_count and menu_bar_hide commands, events on the tray icon, and clicks in the icon's
 * menu. Commands go through a page's invoke, and the helpers pump the event loop until the answer
 * arrives. Tray events are queued on the platform and take effect only once the loop is pumped.
 * The fixture gives each test a temporary home and one monitor; tests with several cases build a
 * new home and program for each case, so no case sees another's icon, panel or saved state.
 * Failures are injected per platform operation and cleared with std::nullopt.
 */
#include "menu_bar/menu_bar_commands.h"
#include "menu_bar/menu_bar_state.h"
#include "menu_bar/panel_window.h"
#include "support/program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using fw::Json;
using headless::Platform;
using namespace std::chrono_literals;

Json const LABELS = { { "open", "Open" }, { "quit", "Quit" }, { "tooltip", "3 left" } };
// The extra x key is not a label, and switching on with it still succeeds.
Json const OTHER_LABELS = { { "open", "Öffnen" }, { "quit", "Beenden" }, { "tooltip", "2 übrig" }, { "x", 1 } };

// 1920 x 1080 with a 48-pixel taskbar at the bottom; the icon sits in it.
fw::Monitor const SCREEN { { { 0, 0 }, { 1920, 1080 } }, { { 0, 0 }, { 1920, 1032 } }, 1 };
// The icon lies inside the monitor but below the work area, in the taskbar.
fw::PhysicalRect const ICON { { 1700, 1040 }, { 24, 24 } };
// The x value, 1542, equals the icon's centre (1700 + 24 / 2 = 1712) less half of the panel's
// 340-pixel width (170).
fw::PhysicalPosition const BESIDE_ICON { 1542, 506 };

// For failures found before anything is invoked, ok is false and value holds text.
struct Answer {
    bool ok { false };
    Json value;
};

// Invokes the command from the page with this label. It pumps the loop until the pending call is
// done, and returns its outcome. A missing page or a pump that stops early gives a failed Answer
// instead of blocking.
Answer call(Platform& hp, std::string const& label, std::string const& command, Json args = Json::object())
{
    auto* page = hp.page(label);
    if (!page)
        return { false, "no page " + label };
    auto pending = page->invoke(command, std::move(args));
    hp.pump_until([&] { return pending->done(); });
    if (!pending->done())
        return { false, "no answer" };
    return { pending->ok(), pending->value() };
}

Answer switch_menu_bar(Platform& hp, bool on, Json const& labels = LABELS)
{
    return call(hp, "main", "set_menu_bar", { { "on", on }, { "labels", labels } });
}

// Builds an event from the icon with this id, placing the pointer 3 pixels inside the rect's
// top-left corner.
fw::TrayEvent tray_event(
    fw::TrayEvent::Kind kind, fw::MouseButton button, fw::ButtonState state, fw::PhysicalRect rect = ICON)
{
    fw::TrayEvent event;
    event.kind = kind;
    event.id = lumivane::TRAY_ID;
    event.button = button;
    event.state = state;
    event.position = { rect.position.x + 3, rect.position.y + 3 };
    event.rect = rect;
    return event;
}

// A left click: the press, then the release.
void left_click(Platform& hp, fw::PhysicalRect rect = ICON)
{
    using fw::TrayEvent;
    hp.user_tray_event(tray_event(TrayEvent::Kind::Click, fw::MouseButton::Left, fw::ButtonState::Down, rect));
    hp.user_tray_event(tray_event(TrayEvent::Kind::Click, fw::MouseButton::Left, fw::ButtonState::Up, rect));
    // One pump after both events, so each click's work has run before the caller checks.
    hp.pump();
}

// A panel that does not exist counts as hidden.
bool panel_visible(Platform& hp)
{
    auto* panel = hp.window("panel");
    return panel && panel->visible;
}

struct Heard {
    Heard(fw::App& app, std::string const& event)
    {
        // The lambda captures this, so the payloads go into this object's vector in the order they
        // are emitted.
        app.listen(event, [this](Json const& payload) { payloads.push_back(payload); });
    }
    std::vector<Json> payloads;
};

class MenuBar : public testing::Test {
protected:
    // Monitors are set before any run, so the panel's position is computed from SCREEN.
    MenuBar() { m_program.platform().set_monitors({ SCREEN }); }

    int run(std::function<void(fw::App&, Platform&)> const& script) { return m_program.run(script); }

private:
    // Declared before m_program, so the home exists before the program is built and is removed
    // only after it.
    testing_support::TempHome m_home;
    testing_support::Program m_program;
};

TEST_F(MenuBar, SwitchingOnBuildsTheIconAndTheHiddenPanel)
{
    run([&](fw::App& app, Platform& hp) {
        auto on = switch_menu_bar(hp, true);
        EXPECT_TRUE(on.ok) << on.value;
        // A successful switch answers null.
        EXPECT_EQ(on.value, nullptr);
        EXPECT_TRUE(app.state<lumivane::MenuBar>().enabled());

        ASSERT_EQ(hp.trays().size(), 1u);
        auto const& tray = hp.trays().at("lumivane").options;
        EXPECT_EQ(tray.tooltip, "3 left");
        EXPECT_FALSE(tray.menu_on_left_click);
        // The menu is open, a separator, then quit; the texts come from the labels and the ids
        // stay fixed.
        EXPECT_EQ(tray.menu,
            (std::vector<fw::MenuItem> {
                { "open", "Open", false, true }, { "", "", true, true }, { "quit", "Quit", false, true } }));
        // The embedded image, decoded.
        EXPECT_EQ(tray.icon.width, 32u);
        EXPECT_EQ(tray.icon.height, 32u);
        // Four bytes per pixel: 32 * 32 * 4 = 4096.
        EXPECT_EQ(tray.icon.rgba.size(), 32u * 32 * 4);

        auto* panel = hp.window("panel");
        ASSERT_NE(panel, nullptr);
        EXPECT_FALSE(panel->visible);
        auto expected = lumivane::panel_window_options();
        // Copied because the framework fills in its own icon, which panel_window_options does not
        // set.
        expected.icon = panel->options.icon; // the framework's default window icon
        EXPECT_EQ(panel->options, expected);
        EXPECT_EQ(panel->options.url, "menubar.html");
        EXPECT_EQ(panel->size, (fw::PhysicalSize { 340, 520 }));
        // The page is loaded while the panel is still hidden.
        EXPECT_EQ(hp.page("panel")->document().status, 200);
    });
}

TEST_F(MenuBar, SwitchingOnAgainReplacesTheTextsOfTheOneIconAndKeepsThePanel)
{
    run([&](fw::App&, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        auto const* first_page = hp.page("panel");
        // The tooltip is changed outside the command, so the next switch must set it again from
        // the labels.
        ASSERT_TRUE(hp.set_tray_tooltip("lumivane", "5 left"));

        auto again = switch_menu_bar(hp, true, OTHER_LABELS);
        EXPECT_TRUE(again.ok) << again.value;
        ASSERT_EQ(hp.trays().size(), 1u);
        auto const& tray = hp.trays().at("lumivane").options;
        EXPECT_EQ(tray.tooltip, "2 übrig");
        EXPECT_EQ(tray.menu,
            (std::vector<fw::MenuItem> {
                { "open", "Öffnen", false, true }, { "", "", true, true }, { "quit", "Beenden", false, true } }));
        // The same page object: the panel was neither rebuilt nor reloaded.
        EXPECT_EQ(hp.page("panel"), first_page);
        EXPECT_EQ(hp.window_labels(), (std::vector<std::string> { "main", "panel" }));
    });
}

TEST_F(MenuBar, SwitchingOffShowsTheMainWindowAndRemovesIconAndPanel)
{
    struct Case {
        char const* what;
        bool was_on;
        bool panel_shown;
        bool main_minimized;
    } const cases[] = {
        { "off while off", false, false, false },
        { "off while off, main minimized", false, false, true },
        { "off while on", true, false, false },
        { "off while the panel is shown", true, true, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        testing_support::Program program;
        // Each case runs its own program, so the monitors are set on it again.
        program.platform().set_monitors({ SCREEN });
        program.run([&](fw::App& app, Platform& hp) {
            if (c.was_on) {
                ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            }
            if (c.panel_shown) {
                left_click(hp);
                ASSERT_TRUE(panel_visible(hp));
            }
            // main is hidden, unfocused and, in some cases, minimized, so switching off has to
            // undo each of these.
            ASSERT_TRUE(app.get_window("main")->hide());
            hp.window("main")->minimized = c.main_minimized;
            hp.window("main")->focused = false;

            auto off = switch_menu_bar(hp, false);
            EXPECT_TRUE(off.ok);
            EXPECT_EQ(off.value, nullptr);
            // Some of the switch-off's effects on main may wait in the loop, so it is pumped once
            // more before the checks.
            hp.pump();
            EXPECT_FALSE(app.state<lumivane::MenuBar>().enabled());
            EXPECT_TRUE(hp.trays().empty());
            EXPECT_EQ(hp.window("panel"), nullptr);
            auto* main = hp.window("main");
            EXPECT_TRUE(main->visible);
            EXPECT_FALSE(main->minimized);
            EXPECT_TRUE(main->focused);

            if (c.was_on) {
                // A later switch on makes a new, hidden panel.
                ASSERT_TRUE(switch_menu_bar(hp, true).ok);
                ASSERT_NE(hp.window("panel"), nullptr);
                EXPECT_FALSE(panel_visible(hp));
                EXPECT_EQ(hp.trays().size(), 1u);
            }
        });
    }
}

TEST_F(MenuBar, SwitchingOffReportsNothingWhenRemovingFails)
{
    run([&](fw::App& app, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // The icon cannot be removed and the panel cannot be destroyed, yet switching off still
        // answers null and turns the feature off.
        hp.set_tray_error(headless::TrayOperation::Remove, "the tray went away");
        hp.set_window_error(headless::WindowOperation::Destroy, "busy");
        auto off = switch_menu_bar(hp, false);
        EXPECT_TRUE(off.ok) << off.value;
        EXPECT_EQ(off.value, nullptr);
        EXPECT_FALSE(app.state<lumivane::MenuBar>().enabled());
    });
}

TEST_F(MenuBar, RefusedArgumentsLeaveTheStateAsItWas)
{
    struct Case {
        char const* what;
        Json args;
        char const* error;
    } const cases[] = {
        { "labels without quit", { { "on", false }, { "labels", { { "open", "O" }, { "tooltip", "T" } } } },
            "invalid args `labels` for command `set_menu_bar`: missing field `quit`" },
        { "a number for a text",
            { { "on", false }, { "labels", { { "open", "O" }, { "quit", "Q" }, { "tooltip", 3 } } } },
            "invalid args `labels` for command `set_menu_bar`: invalid type: integer `3`, expected a string" },
        { "labels not an object", { { "on", false }, { "labels", Json::array({ "O", "Q", "T" }) } },
            "invalid args `labels` for command `set_menu_bar`: invalid type: sequence, expected struct Labels" },
        { "on not a boolean", { { "on", "false" }, { "labels", LABELS } },
            "invalid args `on` for command `set_menu_bar`: invalid type: string \"false\", expected a boolean" },
    };
    run([&](fw::App& app, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // The feature is on before each refusal, so a refusal that changed anything would show in
        // the state, the icon or the panel.
        for (auto const& c : cases) {
            auto refused = call(hp, "main", "set_menu_bar", c.args);
            EXPECT_FALSE(refused.ok) << c.what;
            EXPECT_EQ(refused.value, c.error) << c.what;
            EXPECT_TRUE(app.state<lumivane::MenuBar>().enabled()) << c.what;
            EXPECT_EQ(hp.trays().size(), 1u) << c.what;
            EXPECT_NE(hp.window("panel"), nullptr) << c.what;
        }

        // Raw bodies the JSON reader refuses: a label twice, text that is not UTF-8.
        struct Raw {
            char const* what;
            std::string body;
            char const* error;
        } const raw[] = {
            { "a key twice", R"({"on":false,"labels":{"open":"O","quit":"Q","quit":"R","tooltip":"T"}})",
                "invalid args `labels` for command `set_menu_bar`: duplicate field `quit`" },
            { "not UTF-8", "{\"on\":false,\"labels\":{\"open\":\"\xff\xfe\",\"quit\":\"Q\",\"tooltip\":\"T\"}}",
                "invalid JSON in the IPC body" },
            { "a lone surrogate", R"({"on":false,"labels":{"open":"\ud800","quit":"Q","tooltip":"T"}})",
                "invalid JSON in the IPC body" },
        };
        // Sent as raw bytes with the JSON content type, because a Json value cannot hold a
        // duplicate key or invalid UTF-8; the framework's own reader has to refuse them.
        headless::CallOptions json;
        json.content_type = "application/json";
        for (auto const& r : raw) {
            auto pending = hp.page("main")->invoke_bytes("set_menu_bar", fw::Bytes(r.body.begin(), r.body.end()), json);
            hp.pump_until([&] { return pending->done(); });
            ASSERT_TRUE(pending->done()) << r.what;
            EXPECT_FALSE(pending->ok()) << r.what;
            EXPECT_EQ(pending->value(), r.error) << r.what;
            EXPECT_TRUE(app.state<lumivane::MenuBar>().enabled()) << r.what;
            EXPECT_EQ(hp.trays().size(), 1u) << r.what;
        }
    });
}

TEST_F(MenuBar, OddTextsAreShownAsTheyAre)
{
    // The NUL is appended on its own because a string literal would end at it.
    std::string control = std::string("Open\n\t\x01 ") + '\0' + "tail";
    // 1 << 20 = 1,048,576 characters.
    std::string huge(1 << 20, 'x');
    Json labels = { { "open", control }, { "quit", "_Quit &amp; <b>" }, { "tooltip", huge } };
    run([&](fw::App&, Platform& hp) {
        auto on = switch_menu_bar(hp, true, labels);
        EXPECT_TRUE(on.ok) << on.value;
        auto const& tray = hp.trays().at("lumivane").options;
        EXPECT_EQ(tray.menu.at(0).text, control);
        // The ampersand entity, the underscore and the tag are all kept exactly as given.
        EXPECT_EQ(tray.menu.at(2).text, "_Quit &amp; <b>");
        EXPECT_EQ(tray.tooltip, huge);
    });
}

TEST_F(MenuBar, CountSetsTheTooltipOnlyWhileTheIconExists)
{
    run([&](fw::App&, Platform& hp) {
        // Before the feature is on there is no icon; the count answers null and creates none.
        auto before = call(hp, "main", "menu_bar_count", { { "tooltip", "1 left" } });
        EXPECT_TRUE(before.ok);
        EXPECT_EQ(before.value, nullptr);
        EXPECT_TRUE(hp.trays().empty());

        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        EXPECT_TRUE(call(hp, "main", "menu_bar_count", { { "tooltip", "1 left" } }).ok);
        EXPECT_EQ(hp.trays().at("lumivane").options.tooltip, "1 left");

        hp.set_tray_error(headless::TrayOperation::SetTooltip, "no tooltips here");
        // A tooltip that cannot be set is still answered with success.
        auto failed = call(hp, "main", "menu_bar_count", { { "tooltip", "0 left" } });
        EXPECT_TRUE(failed.ok);
        EXPECT_EQ(failed.value, nullptr);
        hp.set_tray_error(headless::TrayOperation::SetTooltip, std::nullopt);

        ASSERT_TRUE(switch_menu_bar(hp, false).ok);
        // After switching off, a count must not bring the icon back.
        auto after = call(hp, "main", "menu_bar_count", { { "tooltip", "9 left" } });
        EXPECT_TRUE(after.ok);
        EXPECT_TRUE(hp.trays().empty());
    });
}

TEST_F(MenuBar, HideAnswersNullWithOrWithoutAShownPanel)
{
    run([&](fw::App&, Platform& hp) {
        // With no panel at all, hide still succeeds.
        EXPECT_TRUE(call(hp, "main", "menu_bar_hide").ok);
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // Hiding a panel that is already hidden also succeeds.
        EXPECT_TRUE(call(hp, "panel", "menu_bar_hide").ok);
        EXPECT_FALSE(panel_visible(hp));
        left_click(hp);
        ASSERT_TRUE(panel_visible(hp));
        auto hidden = call(hp, "panel", "menu_bar_hide");
        EXPECT_TRUE(hidden.ok);
        EXPECT_EQ(hidden.value, nullptr);
        EXPECT_FALSE(panel_visible(hp));
    });
}

TEST_F(MenuBar, FailuresOfTheOnPathAreReportedAndKeepWhatWasMade)
{
    using Fail = std::function<void(Platform&, std::optional<std::string>)>;
    // fail sets the error for one operation, or clears it when given nullopt; icon_made says
    // whether the icon existed before the failure.
    struct Case {
        char const* operation;
        Fail fail;
        char const* error;
        bool icon_made;
    } const cases[] = {
        { "create the icon",
            [](Platform& hp, std::optional<std::string> error) {
                hp.set_tray_error(headless::TrayOperation::Create, std::move(error));
            },
            "no notification area", false },
        { "create the panel",
            [](Platform& hp, std::optional<std::string> error) {
                hp.set_window_error(headless::WindowOperation::Create, std::move(error));
            },
            "the webview cannot start", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.operation);
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors({ SCREEN });
        program.run([&](fw::App& app, Platform& hp) {
            Heard hidden(app, "menubar:hidden");
            c.fail(hp, c.error);
            auto on = switch_menu_bar(hp, true);
            EXPECT_FALSE(on.ok);
            EXPECT_EQ(on.value, c.error);
            // The failure is reported, yet the feature counts as on.
            EXPECT_TRUE(app.state<lumivane::MenuBar>().enabled());
            EXPECT_EQ(hp.trays().size(), c.icon_made ? 1u : 0u);
            // The panel is missing in both cases; in the second, the failure came after the icon
            // was made.
            EXPECT_EQ(hp.window("panel"), nullptr);
            // Cleared, so the steps that follow can make windows.
            c.fail(hp, std::nullopt);

            // The feature is on all the same: closing the main window hides it.
            hp.user_close("main");
            hp.pump();
            ASSERT_NE(hp.window("main"), nullptr);
            EXPECT_FALSE(hp.window("main")->visible);
            // With the feature on, closing main hides it and emits menubar:hidden once, and the
            // program keeps running.
            EXPECT_EQ(hidden.payloads.size(), 1u);
            EXPECT_FALSE(hp.exited());

            if (c.icon_made) {
                // The first click makes the panel and shows it beside the icon.
                Heard shown(app, "menubar:shown");
                left_click(hp);
                // The panel is made by a later task, so one pump may not be enough.
                EXPECT_TRUE(hp.pump_until([&] { return panel_visible(hp); }));
                EXPECT_EQ(hp.window("panel")->position, BESIDE_ICON);
                EXPECT_TRUE(hp.window("panel")->focused);
                EXPECT_EQ(shown.payloads.size(), 1u);
            }
        });
    }
}

TEST_F(MenuBar, AClickWhosePanelCannotBeMadeIsLostAndTheNextTriesAgain)
{
    run([&](fw::App& app, Platform& hp) {
        Heard shown(app, "menubar:shown");
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // Closing the panel forces the next click to make a new one.
        ASSERT_TRUE(app.get_window("panel")->close());
        hp.set_window_error(headless::WindowOperation::Create, "the webview cannot start");
        // Counts creation attempts, so the test can wait for exactly one more.
        auto tried = hp.window_creations_tried();
        left_click(hp);
        // Once the creation was refused, the click's task has nothing left to do.
        ASSERT_TRUE(hp.pump_until([&] { return hp.window_creations_tried() == tried + 1; }));
        hp.pump();
        EXPECT_EQ(hp.window("panel"), nullptr);
        EXPECT_TRUE(shown.payloads.empty());

        hp.set_window_error(headless::WindowOperation::Create, std::nullopt);
        left_click(hp);
        EXPECT_TRUE(hp.pump_until([&] { return panel_visible(hp); }));
        EXPECT_EQ(hp.window("panel")->position, BESIDE_ICON);
        EXPECT_EQ(shown.payloads.size(), 1u);
    });
}

TEST_F(MenuBar, ReplacingTheMenuOfTheIconCanFail)
{
    run([&](fw::App&, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        hp.set_tray_error(headless::TrayOperation::SetMenu, "menu refused");
        auto again = switch_menu_bar(hp, true, OTHER_LABELS);
        EXPECT_FALSE(again.ok);
        EXPECT_EQ(again.value, "menu refused");
        // The tooltip stays at 3 left: a refused menu leaves the texts as they were.
        EXPECT_EQ(hp.trays().at("lumivane").options.tooltip, "3 left");
        hp.set_tray_error(headless::TrayOperation::SetMenu, std::nullopt);

        // A tooltip that cannot be set is no failure.
        hp.set_tray_error(headless::TrayOperation::SetTooltip, "no tooltips");
        auto tooltip_failed = switch_menu_bar(hp, true, OTHER_LABELS);
        EXPECT_TRUE(tooltip_failed.ok) << tooltip_failed.value;
        // A refused tooltip does not stop the menu from being replaced.
        EXPECT_EQ(hp.trays().at("lumivane").options.menu.at(0).text, "Öffnen");
    });
}

TEST_F(MenuBar, OnlyTheReleaseOfTheLeftButtonTogglesThePanel)
{
    using fw::ButtonState;
    using fw::MouseButton;
    using Kind = fw::TrayEvent::Kind;
    struct Case {
        char const* what;
        fw::TrayEvent event;
    } const cases[] = {
        { "left press", tray_event(Kind::Click, MouseButton::Left, ButtonState::Down) },
        { "right press", tray_event(Kind::Click, MouseButton::Right, ButtonState::Down) },
        { "right release", tray_event(Kind::Click, MouseButton::Right, ButtonState::Up) },
        { "middle release", tray_event(Kind::Click, MouseButton::Middle, ButtonState::Up) },
        { "left double click", tray_event(Kind::DoubleClick, MouseButton::Left, ButtonState::Up) },
        { "pointer entered", tray_event(Kind::Enter, MouseButton::Left, ButtonState::Up) },
        { "pointer moved", tray_event(Kind::Move, MouseButton::Left, ButtonState::Up) },
        { "pointer left", tray_event(Kind::Leave, MouseButton::Left, ButtonState::Up) },
    };
    run([&](fw::App& app, Platform& hp) {
        Heard shown(app, "menubar:shown");
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // Each event is sent once with the panel hidden and once with it shown; none may change
        // its visibility.
        for (bool visible : { false, true }) {
            if (visible) {
                // The press does nothing; the release shows the panel.
                left_click(hp);
                ASSERT_TRUE(panel_visible(hp));
            }
            for (auto const& c : cases) {
                hp.user_tray_event(c.event);
                hp.pump();
                EXPECT_EQ(panel_visible(hp), visible) << c.what;
            }
        }
        // Only the one left_click announced the panel.
        EXPECT_EQ(shown.payloads.size(), 1u);

        // A release with no press before it is enough to toggle: this one hides the panel, and the
        // next shows it.
        hp.user_tray_event(tray_event(Kind::Click, MouseButton::Left, ButtonState::Up));
        hp.pump();
        EXPECT_FALSE(panel_visible(hp));
        hp.user_tray_event(tray_event(Kind::Click, MouseButton::Left, ButtonState::Up));
        hp.pump();
        EXPECT_TRUE(panel_visible(hp));
        EXPECT_EQ(shown.payloads.size(), 2u);
        EXPECT_TRUE(shown.payloads.back().is_null());
    });
}

TEST_F(MenuBar, AClickThatRunsWithoutTheIconBuildsNoPanel)
{
    using fw::ButtonState;
    using fw::MouseButton;
    using Kind = fw::TrayEvent::Kind;
    // A click on the icon reaches the program through the event loop's queue; the feature can be
    // switched off before it runs, or while the task it started to make the panel waits.
    struct Case {
        // panel_made_first keeps the panel built by switching on, instead of closing it;
        // off_before_the_click orders the switch-off before the click instead of after it.
        char const* what;
        bool panel_made_first;
        bool off_before_the_click;
    } const cases[] = {
        { "the click runs after the switch-off", true, true },
        { "the click runs after the switch-off, no panel yet", false, true },
        { "the switch-off comes while the click's task waits", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors({ SCREEN });
        program.run([&](fw::App& app, Platform& hp) {
            Heard shown(app, "menubar:shown");
            ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            if (!c.panel_made_first) {
                ASSERT_TRUE(app.get_window("panel")->close());
            }
            auto tried = hp.window_creations_tried();
            auto click = tray_event(Kind::Click, MouseButton::Left, ButtonState::Up);
            if (c.off_before_the_click) {
                ASSERT_TRUE(switch_menu_bar(hp, false).ok);
                hp.user_tray_event(click);
            } else {
                // The click's task asks the event loop to make the panel; the switch-off's removal
                // of the icon runs there first.
                hp.user_tray_event(click);
                // Performs the switch-off's two steps by hand after the click is queued, so they
                // run while the click's task waits.
                app.state<lumivane::MenuBar>().set_enabled(false);
                ASSERT_TRUE(app.find_tray(lumivane::TRAY_ID)->remove());
            }
            // Time for whatever the click started to make a panel.
            hp.pump_until([&] { return hp.window_creations_tried() != tried || hp.window("panel"); }, 1000);
            EXPECT_EQ(hp.window("panel"), nullptr);
            // No creation was even attempted, so the click's task saw that the feature was off.
            EXPECT_EQ(hp.window_creations_tried(), tried);
            EXPECT_TRUE(shown.payloads.empty());

            // Closing the main window then ends the program: nothing is left behind.
            hp.user_close("main");
            hp.pump();
            // With the feature off, closing main ends the program.
            EXPECT_TRUE(hp.exited());
        });
    }
}

TEST_F(MenuBar, AClickShowsThePanelBesideTheIconFocusedAndAnnounced)
{
    run([&](fw::App& app, Platform& hp) {
        Heard shown(app, "menubar:shown");
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        left_click(hp);
        auto* panel = hp.window("panel");
        ASSERT_TRUE(panel->visible);
        EXPECT_EQ(panel->position, BESIDE_ICON);
        EXPECT_TRUE(panel->focused);
        // The panel took the focus from main.
        EXPECT_FALSE(hp.window("main")->focused);
        EXPECT_EQ(shown.payloads, std::vector<Json> { nullptr });

        // A second click hides it and leaves it hidden.
        left_click(hp);
        // Hidden at once, even before another pump.
        EXPECT_FALSE(panel->visible);
        hp.pump();
        EXPECT_FALSE(panel->visible);
        EXPECT_EQ(shown.payloads.size(), 1u);
    });
}

TEST_F(MenuBar, AClickRightAfterTheFocusLossHideLeavesThePanelHidden)
{
    run([&](fw::App& app, Platform& hp) {
        Heard shown(app, "menubar:shown");
        auto& menu_bar = app.state<lumivane::MenuBar>();
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        left_click(hp);
        ASSERT_TRUE(panel_visible(hp));

        // Clicking the icon takes the focus from the panel first, which hides it.
        hp.user_focus("panel", false);
        hp.pump();
        ASSERT_FALSE(panel_visible(hp));
        // A click this soon after that hide is ignored and consumes the recorded time.
        left_click(hp);
        EXPECT_FALSE(panel_visible(hp));
        // The click took the time: the next one shows the panel.
        left_click(hp);
        EXPECT_TRUE(panel_visible(hp));
        ASSERT_TRUE(app.get_window("panel")->hide());

        struct Case {
            std::chrono::milliseconds ago;
            bool shows;
        } const cases[] = { { 100ms, false }, { 400ms, true } };
        for (auto const& c : cases) {
            // Records a hide as if it had happened c.ago before now.
            menu_bar.set_last_hidden(lumivane::MenuBar::Clock::now() - c.ago);
            left_click(hp);
            EXPECT_EQ(panel_visible(hp), c.shows) << c.ago.count();
            // Each click consumes the recorded hide, whether or not it shows the panel.
            EXPECT_FALSE(menu_bar.take_last_hidden()) << c.ago.count();
            ASSERT_TRUE(app.get_window("panel")->hide());
        }
        // The first click, the one after the guard's take, and the one 400 ms after a hide.
        EXPECT_EQ(shown.payloads.size(), 3u);
    });
}

TEST_F(MenuBar, AnIconOnNoMonitorLeavesThePositionButStillShows)
{
    struct Case {
        char const* what;
        std::vector<fw::Monitor> monitors;
        fw::PhysicalRect icon;
    } const cases[] = {
        { "off every monitor", { SCREEN }, { { 5000, 5000 }, { 24, 24 } } },
        { "no monitors", {}, ICON },
        { "a monitor of zero size", { fw::Monitor { { { 0, 0 }, { 0, 0 } }, { { 0, 0 }, { 0, 0 } }, 0 } }, ICON },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors(c.monitors);
        program.run([&](fw::App& app, Platform& hp) {
            Heard shown(app, "menubar:shown");
            ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            // A known position, so a move would show.
            hp.window("panel")->position = { 77, 88 };
            left_click(hp, c.icon);
            auto* panel = hp.window("panel");
            EXPECT_TRUE(panel->visible);
            EXPECT_TRUE(panel->focused);
            // With no monitor holding the icon, the position is left unchanged, yet the panel is
            // still shown and focused.
            EXPECT_EQ(panel->position, (fw::PhysicalPosition { 77, 88 }));
            EXPECT_EQ(shown.payloads.size(), 1u);
        });
    }
}

TEST_F(MenuBar, FailingWindowOperationsDoNotStopTheOpening)
{
    using headless::WindowOperation;
    // Each case makes one operation fail. A failed show leaves the panel hidden but focused, and a
    // failed focus leaves it shown but unfocused. A failed move or visibility check still leaves
    // it shown and focused.
    struct Case {
        char const* what;
        WindowOperation operation;
        bool visible;
        bool focused;
    } const cases[] = {
        { "move", WindowOperation::SetPosition, true, true },
        { "is visible", WindowOperation::IsVisible, true, true },
        { "show", WindowOperation::Show, false, true },
        { "focus", WindowOperation::SetFocus, true, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors({ SCREEN });
        program.run([&](fw::App& app, Platform& hp) {
            Heard shown(app, "menubar:shown");
            ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            hp.set_window_error(c.operation, "refused");
            left_click(hp);
            EXPECT_EQ(hp.window("panel")->visible, c.visible);
            EXPECT_EQ(hp.window("panel")->focused, c.focused);
            // The shown event is emitted even when the show itself failed.
            EXPECT_EQ(shown.payloads.size(), 1u);
        });
    }
}

TEST_F(MenuBar, MenuOpenHidesThePanelAndBringsTheMainWindowForward)
{
    struct Case {
        char const* what;
        bool closed;
        bool minimized;
    } const cases[] = {
        { "main shown", false, false },
        { "main hidden by closing it", true, false },
        { "main minimized", false, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors({ SCREEN });
        program.run([&](fw::App&, Platform& hp) {
            ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            if (c.closed) {
                hp.user_close("main");
                hp.pump();
                ASSERT_FALSE(hp.window("main")->visible);
            }
            // Forces main's minimized flag, so open has to restore the window.
            hp.window("main")->minimized = c.minimized;
            left_click(hp);
            ASSERT_TRUE(panel_visible(hp));

            hp.user_menu_click("open");
            hp.pump();
            EXPECT_FALSE(panel_visible(hp));
            auto* main = hp.window("main");
            EXPECT_TRUE(main->visible);
            EXPECT_FALSE(main->minimized);
            EXPECT_TRUE(main->focused);
            EXPECT_FALSE(hp.exited());
        });
    }
}

TEST_F(MenuBar, OtherMenuIdsDoNothing)
{
    run([&](fw::App&, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        left_click(hp);
        // Menu ids are compared exactly: case, the empty id and extra whitespace all fail to match
        // open or quit.
        for (auto id : { "Open", "QUIT", "", "open ", "quit\n" }) {
            hp.user_menu_click(id);
            hp.pump();
            EXPECT_TRUE(panel_visible(hp)) << id;
            EXPECT_FALSE(hp.exited()) << id;
        }
    });
}

TEST_F(MenuBar, MenuQuitEndsTheProgramWithZeroAfterTheExitWork)
{
    for (bool main_hidden : { false, true }) {
        SCOPED_TRACE(main_hidden ? "main hidden" : "main shown");
        testing_support::TempHome home;
        testing_support::Program program;
        program.platform().set_monitors({ SCREEN });
        std::filesystem::path state_file;
        bool quit_ended_it = false;
        int code = program.run([&](fw::App& app, Platform& hp) {
            // Taken inside run, since the config directory comes from the app.
            state_file = *app.app_config_dir() / ".window-state.json";
            ASSERT_TRUE(switch_menu_bar(hp, true).ok);
            if (main_hidden) {
                hp.user_close("main");
                hp.pump();
            }
            hp.user_menu_click("quit");
            // Read right after the click with no pump, so quit has ended the program
            // synchronously.
            quit_ended_it = hp.exited();
        });
        EXPECT_TRUE(quit_ended_it);
        EXPECT_EQ(code, 0);
        // The window-state component wrote the main window's state on the way out.
        std::ifstream saved(state_file);
        std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("\"main\""), std::string::npos) << text;
        // The panel's state is never saved.
        EXPECT_EQ(text.find("\"panel\""), std::string::npos) << text;
    }
}

TEST_F(MenuBar, TheFrameworkRefusesASecondPanel)
{
    run([&](fw::App& app, Platform& hp) {
        ASSERT_TRUE(switch_menu_bar(hp, true).ok);
        // Creating a window from the panel's options a second time is refused, and the window list
        // stays the same.
        auto second = app.create_window(lumivane::panel_window_options());
        EXPECT_FALSE(second);
        EXPECT_EQ(hp.window_labels(), (std::vector<std::string> { "main", "panel" }));
    });
}

}
