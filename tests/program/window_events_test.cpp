/*
 * Drives the program through a headless platform to check how the main window and the menu-bar
 * panel react to close requests and focus loss, and checks the start-up step that registers a link
 * scheme in the user's desktop files. Each program test makes a temporary home and then runs the
 * program with a callback that receives the application and the headless platform. User actions
 * are injected on the platform, and their effects are read back from its window records, from the
 * MenuBar state or from files under the temporary home. Heard collects the payloads of one emitted
 * event so that their count can be compared with the number of actions.
 */
#include "program/window_events.h"

#include "framework/components/deep_link.h"
#include "framework/system.h"
#include "program/watchdog.h"
#include "menu_bar/menu_bar_state.h"
#include "support/program.h"
#include "support/test_env.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace {

using testing::HasSubstr;

// Reads the whole file as raw bytes. A file that cannot be opened yields an empty string, because
// the stream buffer then reports end of input at once, so the comparisons below see a mismatch
// rather than a crash.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// What the program emitted under one name, as a listener of the application hears it.
struct Heard {
    // Subscribes on construction. The listener captures this, so the object must not be copied or
    // moved while events can still arrive; each test keeps it as a local for the whole run
    // callback.
    Heard(fw::App& app, std::string const& event)
    {
        app.listen(event, [this](fw::Json const& payload) { payloads.push_back(payload); });
    }
    // One entry per emission, in arrival order, so a size equal to the number of actions means one
    // event per action.
    std::vector<fw::Json> payloads;
};

// A second window labelled "panel" that starts hidden. The focus tests rely on it starting hidden
// to show that a focus loss of an already hidden panel records nothing.
fw::WindowOptions panel_options()
{
    fw::WindowOptions options;
    options.label = "panel";
    options.url = "menubar.html";
    options.visible = false;
    return options;
}

// Runs two rounds so that a close after the window is shown again is also turned into a hide. The
// check against i proves exactly one menubar:hidden event per close, each with a null payload, and
// that the program never exits.
TEST(WindowEvents, WithTheMenuBarOnClosingTheMainWindowHidesItEachTime)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        Heard hidden(app, "menubar:hidden");
        // Enabling the menu bar is what turns the close request into a hide; the next test covers
        // the menu bar left off.
        app.state<lumivane::MenuBar>().set_enabled(true);
        for (size_t i = 1; i <= 2; ++i) {
            hp.user_close("main");
            hp.pump();
            ASSERT_NE(hp.window("main"), nullptr);
            EXPECT_FALSE(hp.window("main")->visible);
            EXPECT_FALSE(hp.exited());
            ASSERT_EQ(hidden.payloads.size(), i);
            EXPECT_TRUE(hidden.payloads.back().is_null());
            // Shows the main window again through the application, so the next round starts from a
            // visible window.
            ASSERT_TRUE(app.get_window("main")->show());
        }
    });
}

// The panel is created first so that a window remains once the main window is closed and removed,
// with no menubar:hidden event. Turning the menu bar on and off again restores ordinary closing,
// and closing the remaining panel then ends the program.
TEST(WindowEvents, WithTheMenuBarOffClosingTheMainWindowClosesIt)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        ASSERT_TRUE(app.create_window(panel_options()));
        Heard hidden(app, "menubar:hidden");
        hp.user_close("main");
        hp.pump();
        EXPECT_EQ(hp.window("main"), nullptr);
        EXPECT_TRUE(hidden.payloads.empty());

        // Turned on and off again: an ordinary close once more.
        app.state<lumivane::MenuBar>().set_enabled(true);
        app.state<lumivane::MenuBar>().set_enabled(false);
        hp.user_close("panel");
        EXPECT_TRUE(hp.exited());
    });
}

// A focus loss of the visible panel hides it and records a time point, which take_last_hidden
// hands out once and then clears. Focus events for the main window, or a focus gain of the panel,
// leave both windows visible and record nothing.
TEST(WindowEvents, ThePanelHidesWhenItLosesFocusAndRecordsWhen)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        auto& menu_bar = app.state<lumivane::MenuBar>();
        ASSERT_TRUE(app.create_window(panel_options()));

        // Already hidden: nothing recorded.
        hp.user_focus("panel", false);
        EXPECT_FALSE(menu_bar.take_last_hidden());

        ASSERT_TRUE(app.get_window("panel")->show());
        // The two clock readings bracket the focus loss, so the recorded time must fall between
        // them.
        auto before = lumivane::MenuBar::Clock::now();
        hp.user_focus("panel", false);
        auto after = lumivane::MenuBar::Clock::now();
        EXPECT_FALSE(hp.window("panel")->visible);
        auto when = menu_bar.take_last_hidden();
        ASSERT_TRUE(when);
        EXPECT_LE(before, *when);
        EXPECT_LE(*when, after);
        // A second take is empty: taking consumes the record.
        EXPECT_FALSE(menu_bar.take_last_hidden());

        // The main window losing focus, and the panel gaining it, change nothing.
        ASSERT_TRUE(app.get_window("panel")->show());
        hp.user_focus("main", false);
        hp.user_focus("panel", true);
        EXPECT_TRUE(hp.window("panel")->visible);
        EXPECT_TRUE(hp.window("main")->visible);
        EXPECT_FALSE(menu_bar.take_last_hidden());

        // Closing the panel is left to the framework, whatever the menu-bar state.
        menu_bar.set_enabled(true);
        hp.user_close("panel");
        // The panel is removed rather than hidden, unlike the main window when the menu bar is on.
        EXPECT_EQ(hp.window("panel"), nullptr);
    });
}

// The panel is shown and then loses focus while the window system fails one operation.
TEST(WindowEvents, ThePanelsFocusLossWhenTheWindowSystemFails)
{
    using Op = headless::WindowOperation;
    // One failing window operation per case, with whether a hiding time gets recorded and whether
    // the panel is still visible afterwards.
    struct Case {
        char const* name;
        Op failing;
        bool recorded; // the time of hiding
        bool visible_after;
    };
    std::vector<Case> const cases {
        // The time is recorded even though the panel could not be hidden.
        { "hide", Op::Hide, true, true },
        // Whether it is visible cannot be had: counted as not visible, so nothing happens.
        { "visible", Op::IsVisible, false, true },
    };
    // Each case gets a fresh home and program, so the error injected for one case cannot carry
    // into the next.
    for (auto const& c : cases) {
        testing_support::TempHome home;
        testing_support::Program program;
        program.run([&](fw::App& app, headless::Platform& hp) {
            auto& menu_bar = app.state<lumivane::MenuBar>();
            ASSERT_TRUE(app.create_window(panel_options()));
            ASSERT_TRUE(app.get_window("panel")->show());
            // The error is set only after show succeeded, so only the focus-loss handling meets
            // it.
            hp.set_window_error(c.failing, "refused");
            hp.user_focus("panel", false);
            // Only whether a time was recorded is fixed, so has_value is compared, and the case
            // name tags any failure.
            EXPECT_EQ(menu_bar.take_last_hidden().has_value(), c.recorded) << c.name;
            EXPECT_EQ(hp.window("panel")->visible, c.visible_after) << c.name;
        });
    }
}

// Checks MenuBar on its own, without a program: it starts disabled with no time, take is empty
// however often it is called on nothing, and a stored time comes back exactly once.
TEST(MenuBarState, StartsOffAndTakeEmptiesTheTime)
{
    lumivane::MenuBar menu_bar;
    EXPECT_FALSE(menu_bar.enabled());
    EXPECT_FALSE(menu_bar.take_last_hidden());
    EXPECT_FALSE(menu_bar.take_last_hidden());
    auto now = lumivane::MenuBar::Clock::now();
    menu_bar.set_last_hidden(now);
    EXPECT_EQ(menu_bar.take_last_hidden(), now);
    EXPECT_FALSE(menu_bar.take_last_hidden());
    menu_bar.set_enabled(true);
    EXPECT_TRUE(menu_bar.enabled());
}

// The per-user directory under the temporary home where the link handler's desktop entry is
// written.
std::filesystem::path applications(testing_support::TempHome const& home)
{
    return home.path() / ".local/share/applications";
}

// Seeds mimeapps.list with an older default and an added association for the scheme. After one run
// the entry file exists with the executable in Exec. Only the Default Applications line for the
// scheme is replaced; the other default and the whole Added Associations section stay byte for
// byte.
TEST(SetupStep, RegistersTheLinkSchemeForTheUser)
{
    testing_support::TempHome home;
    std::filesystem::create_directories(home.path() / ".config");
    std::ofstream(home.path() / ".config/mimeapps.list") << "[Default Applications]\n"
                                                            "text/html=browser.desktop\n"
                                                            "x-scheme-handler/lumivane=old.desktop\n"
                                                            "\n"
                                                            "[Added Associations]\n"
                                                            "x-scheme-handler/lumivane=old.desktop;\n";
    testing_support::Program program;
    // An empty callback: registration happens during start-up, so running the program is enough.
    program.run([&](fw::App&, headless::Platform&) {});

    auto entry = read_file(applications(home) / "app.lumivane.desktop-lumivane-handler.desktop");
    EXPECT_THAT(entry, HasSubstr("[Desktop Entry]\n"));
    EXPECT_THAT(entry, HasSubstr("\nType=Application\n"));
    EXPECT_THAT(entry, HasSubstr("\nName=Lumivane\n"));
    EXPECT_THAT(entry, HasSubstr("\nMimeType=x-scheme-handler/lumivane;\n"));
    // Exec quotes the executable path and passes the link as %u, so a path with spaces still forms
    // one argument.
    EXPECT_THAT(entry, HasSubstr("\nExec=\"" + fw::executable_path().string() + "\" %u\n"));
    // The replaced value ends with a semicolon although the old one had none.
    EXPECT_EQ(read_file(home.path() / ".config/mimeapps.list"),
        "[Default Applications]\n"
        "text/html=browser.desktop\n"
        "x-scheme-handler/lumivane=app.lumivane.desktop-lumivane-handler.desktop;\n"
        "\n"
        "[Added Associations]\n"
        "x-scheme-handler/lumivane=old.desktop;\n");
}

// Desktops watch these files: a start whose registration is already in place leaves them be.
TEST(SetupStep, ARegistrationAlreadyInPlaceIsNotWrittenAgain)
{
    testing_support::TempHome home;
    auto entry = applications(home) / "app.lumivane.desktop-lumivane-handler.desktop";
    auto list = home.path() / ".config/mimeapps.list";
    // Zero stands for a file that cannot be stat'ed; the asserts below rule that out after the
    // first run.
    auto inode = [](std::filesystem::path const& path) {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    {
        testing_support::Program first;
        first.run([&](fw::App&, headless::Platform&) {});
    }
    // Both files must exist after the first start before comparing their inodes means anything.
    auto entry_inode = inode(entry);
    auto list_inode = inode(list);
    ASSERT_NE(entry_inode, ino_t(0));
    ASSERT_NE(list_inode, ino_t(0));
    {
        testing_support::Program second;
        second.run([&](fw::App&, headless::Platform&) {});
    }
    // The same inodes after the second start show that neither file was replaced by a new one.
    EXPECT_EQ(inode(entry), entry_inode);
    EXPECT_EQ(inode(list), list_inode);

    // Another handler took the scheme over meanwhile: the next start takes it back.
    std::ofstream(list) << "[Default Applications]\nx-scheme-handler/lumivane=other.desktop;\n";
    {
        testing_support::Program third;
        third.run([&](fw::App&, headless::Platform&) {});
    }
    // The whole list is the one section, now naming this program's handler again.
    EXPECT_EQ(read_file(list),
        "[Default Applications]\nx-scheme-handler/lumivane=app.lumivane.desktop-lumivane-handler.desktop;\n");
}

// Dotfiles set-ups link both files into a repository: the links stay, their targets are updated.
TEST(SetupStep, SymlinkedFilesAreWrittenThrough)
{
    testing_support::TempHome home;
    auto dotfiles = home.path() / "dotfiles";
    std::filesystem::create_directories(dotfiles);
    std::filesystem::create_directories(home.path() / ".config");
    std::filesystem::create_directories(applications(home));
    auto list = home.path() / ".config/mimeapps.list";
    auto entry = applications(home) / "app.lumivane.desktop-lumivane-handler.desktop";
    std::ofstream(dotfiles / "mimeapps.list") << "[Default Applications]\ntext/html=browser.desktop\n";
    std::ofstream(dotfiles / "handler.desktop") << "[Desktop Entry]\nExec=/old/place %u\n";
    // A relative link, resolved from .config, and an absolute one below, so both kinds of link are
    // covered.
    std::filesystem::create_symlink("../dotfiles/mimeapps.list", list);
    std::filesystem::create_symlink(dotfiles / "handler.desktop", entry);

    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform&) {});

    // The links themselves survive, and the contents checked below land in the files they point
    // to.
    EXPECT_TRUE(std::filesystem::is_symlink(list));
    EXPECT_TRUE(std::filesystem::is_symlink(entry));
    EXPECT_EQ(read_file(dotfiles / "mimeapps.list"),
        "[Default Applications]\ntext/html=browser.desktop\n"
        "x-scheme-handler/lumivane=app.lumivane.desktop-lumivane-handler.desktop;\n");
    EXPECT_THAT(
        read_file(dotfiles / "handler.desktop"), HasSubstr("\nExec=\"" + fw::executable_path().string() + "\" %u\n"));
}

// A link to a file that is gone cannot be updated safely: it stays as it is.
TEST(SetupStep, ADanglingLinkIsLeftAlone)
{
    testing_support::TempHome home;
    std::filesystem::create_directories(home.path() / ".config");
    auto list = home.path() / ".config/mimeapps.list";
    std::filesystem::create_symlink(home.path() / "dotfiles/mimeapps.list", list);
    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform&) {});
    EXPECT_TRUE(std::filesystem::is_symlink(list));
    EXPECT_EQ(std::filesystem::read_symlink(list), home.path() / "dotfiles/mimeapps.list");
    // The directory the link points into was not created either.
    EXPECT_FALSE(std::filesystem::exists(home.path() / "dotfiles"));
}

// Asks the desktop's own gio tool for the default handler, so the written files are checked by a
// real reader; the test is skipped where gio is absent.
TEST(SetupStep, TheDesktopTakesTheRegisteredHandlerAsTheDefault)
{
    if (std::system("command -v gio >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "gio is not installed";
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform&) {});
    // XDG_DATA_DIRS points at a path that does not exist, so system-wide handlers cannot answer
    // and only the user's files under the temporary home count. stderr is merged so any error text
    // shows up in a failure message.
    auto command = "XDG_DATA_DIRS=" + (home.path() / "none").string() + " gio mime x-scheme-handler/lumivane 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // Reads in 512-byte blocks until fread returns zero, at end of output or on error.
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    EXPECT_THAT(output,
        HasSubstr("Default application for “x-scheme-handler/lumivane”: "
                  "app.lumivane.desktop-lumivane-handler.desktop"));
}

// Two schemes are configured and a directory blocks the first one's entry file. The second
// scheme's entry and mimeapps.list are never written, while the saved window placement is still
// applied and the watchdog sleeper is reached once.
TEST(SetupStep, AFailingSchemeEndsRegistrationButNotTheSetup)
{
    testing_support::TempHome home;
    std::filesystem::create_directories(home.path() / ".config/app.lumivane.desktop");
    // A saved placement is used to show that the rest of setup still runs: the main window must
    // take it.
    std::ofstream(home.path() / ".config/app.lumivane.desktop/window-place.json")
        << R"({"x":40,"y":50,"width":900,"height":700})";
    // A folder where the first scheme's entry belongs: it cannot be replaced.
    std::filesystem::create_directories(applications(home) / "app.lumivane.desktop-first-handler.desktop");

    // Counts calls; the replacement sleeper returns false without sleeping, and it is reset to
    // nullptr after the run so later tests get the default.
    std::atomic<int> sleeps { 0 };
    lumivane::set_watchdog_sleeper([&](std::chrono::seconds) {
        ++sleeps;
        return false;
    });
    testing_support::Program program;
    // Replaces the deep-link plugin settings with two desktop schemes, first and second, in that
    // order.
    for (auto& [name, settings] : program.context().config.plugins)
        if (name == "deep-link")
            settings = { { "desktop", { { "schemes", { "first", "second" } } } } };
    program.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { 40, 50 }));
        EXPECT_EQ(hp.window("main")->size, (fw::PhysicalSize { 900, 700 }));
        // Keeps pumping until the sleeper has been called once; the result tells whether that
        // happened.
        EXPECT_TRUE(hp.pump_until([&] { return sleeps.load() == 1; }));
    });
    lumivane::set_watchdog_sleeper(nullptr);
    // Registration stopped at the failing first scheme: nothing for the second and no
    // mimeapps.list.
    EXPECT_FALSE(std::filesystem::exists(applications(home) / "app.lumivane.desktop-second-handler.desktop"));
    EXPECT_FALSE(std::filesystem::exists(home.path() / ".config/mimeapps.list"));
}

// With the deep-link plugin entry erased there is no scheme to register, so not even the
// applications directory is made.
TEST(SetupStep, NoDeepLinkSectionRegistersNothing)
{
    testing_support::TempHome home;
    testing_support::Program program;
    std::erase_if(program.context().config.plugins, [](auto const& entry) { return entry.first == "deep-link"; });
    program.run([&](fw::App&, headless::Platform&) {});
    EXPECT_FALSE(std::filesystem::exists(applications(home)));
}

}
