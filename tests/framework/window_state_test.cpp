/*
 * Checks that the window-state component saves each window's maximized flag as JSON under the
 * temporary home, and restores it on the next run. The reader and writer functions are tested on
 * their own first. The component tests then run whole programs one after another against the same
 * home and read the file between runs. They show that the panel window is neither saved nor
 * restored, that a window closed early is saved as it was when it closed, and that a broken file
 * restores nothing.
 */
#include "framework/components/window_state.h"

#include "support/program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// Where the tests expect the state file inside the temporary home.
std::filesystem::path state_file(testing_support::TempHome const& home)
{
    return home.path() / ".config/app.lumivane.desktop/.window-state.json";
}

// A file that does not exist gives an empty string, because the failed stream yields no
// characters.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(WindowStateFile, ReadsOnlyWellFormedEntries)
{
    using States = std::map<std::string, fw::SavedWindowState>;
    EXPECT_EQ(fw::read_window_states(R"({"main":{"maximized":true},"other":{"maximized":false}})"),
        (States { { "main", { true } }, { "other", { false } } }));
    // Each entry is judged on its own: a non-boolean maximized, an entry that is an array, and an
    // entry without maximized are all dropped, leaving an empty map.
    EXPECT_EQ(fw::read_window_states(R"({"main":{"maximized":"yes"},"b":[],"c":{"width":3}})"), States {});
    // Empty text, a top-level array, a truncated object, null, and a byte that is not UTF-8 all
    // read as no saved states rather than as an error.
    for (auto const* text : { "", "[]", "{", "null", "\xFF" })
        EXPECT_EQ(fw::read_window_states(text), States {}) << text;
    // The writer emits compact JSON with no spaces.
    EXPECT_EQ(fw::write_window_states({ { "main", { true } } }), R"({"main":{"maximized":true}})");
}

TEST(WindowStateComponent, KeepsTheMaximizedFlagOfEveryWindowButThePanel)
{
    testing_support::TempHome home;
    {
        // The inner block ends the first program before the file is read.
        testing_support::Program program;
        program.run([&](fw::App& app, headless::Platform& hp) {
            EXPECT_FALSE(hp.window("main")->maximized);
            fw::WindowOptions panel;
            panel.label = "panel";
            panel.url = "menubar.html";
            ASSERT_TRUE(app.create_window(panel));
            ASSERT_TRUE(app.get_window("main")->set_maximized(true));
            // The panel is maximized too, yet the file afterwards holds only main.
            ASSERT_TRUE(app.get_window("panel")->set_maximized(true));
        });
    }
    EXPECT_EQ(read_file(state_file(home)), R"({"main":{"maximized":true}})");
    {
        testing_support::Program program;
        program.run([&](fw::App& app, headless::Platform& hp) {
            // Restored from the file the first run wrote.
            EXPECT_TRUE(hp.window("main")->maximized);
            fw::WindowOptions panel;
            panel.label = "panel";
            panel.url = "menubar.html";
            ASSERT_TRUE(app.create_window(panel));
            // The panel's maximized flag from the first run was not kept, so the new panel starts
            // unmaximized.
            EXPECT_FALSE(hp.window("panel")->maximized);
            ASSERT_TRUE(app.get_window("main")->set_maximized(false));
        });
    }
    EXPECT_EQ(read_file(state_file(home)), R"({"main":{"maximized":false}})");
}

TEST(WindowStateComponent, AWindowClosedBeforeTheEndIsKeptAsItWasWhenItClosed)
{
    testing_support::TempHome home;
    testing_support::Program program;
    program.run([&](fw::App& app, headless::Platform& hp) {
        fw::WindowOptions other;
        other.label = "other";
        ASSERT_TRUE(app.create_window(other));
        ASSERT_TRUE(app.get_window("main")->set_maximized(true));
        // other stays open while main is closed by the user.
        hp.user_close("main");
        EXPECT_EQ(hp.window("main"), nullptr);
    });
    // main is still saved as maximized although it no longer exists when the program ends.
    EXPECT_EQ(read_file(state_file(home)), R"({"main":{"maximized":true},"other":{"maximized":false}})");
}

TEST(WindowStateComponent, AnUnreadableFileRestoresNothing)
{
    testing_support::TempHome home;
    std::filesystem::create_directories(state_file(home).parent_path());
    // The JSON is missing its final brace, so the whole file is unreadable.
    std::ofstream(state_file(home)) << R"({"main":{"maximized":true})";
    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform& hp) { EXPECT_FALSE(hp.window("main")->maximized); });
    // The run rewrites the file with main's current, unmaximized state.
    EXPECT_EQ(read_file(state_file(home)), R"({"main":{"maximized":false}})");
}

}
