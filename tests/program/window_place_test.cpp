/*
 * Checks how the main window's placement is saved to and restored from a small JSON file in the
 * user's config directory. The reader tests feed read_place a range of texts and expect either a
 * Place or nothing; the writer tests check write_place's compact output and place_from_physical's
 * conversion from physical pixels by the scale factor. monitor_holding is tested with a single
 * test point against monitor bounds. The remaining tests run the program on the headless platform,
 * inject moves, resizes, window errors and state flags, and check the file's text and inode and
 * the window's position and size after start.
 */
#include "program/window_place.h"

#include "support/program.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <fstream>
#include <sys/stat.h>

namespace {

using lumivane::Place;

// Raw bytes, so NULs and invalid UTF-8 come back unchanged; a file that cannot be opened reads as
// empty.
std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent directories first, so a file can be placed before the program has made its
// config directory.
void write_file(std::filesystem::path const& path, std::string const& text)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes exactly as given, line endings included.
    std::ofstream(path, std::ios::binary) << text;
}

// Where the program keeps the placement; window_place_path is checked against this path in the
// saving test.
std::filesystem::path place_file(testing_support::TempHome const& home)
{
    return home.path() / ".config/app.lumivane.desktop/window-place.json";
}

// expected is nullopt for texts that must be rejected as a whole.
struct ReadCase {
    char const* name;
    std::string text;
    std::optional<Place> expected;
};

// depth opening brackets followed by as many closing ones, e.g. nested(2) gives [[]]. Inside the
// "deep" member, 100 levels are accepted and 200 are rejected, so the reader's nesting limit lies
// between them.
std::string nested(int depth)
{
    return std::string(size_t(depth), '[') + std::string(size_t(depth), ']');
}

// Two forms are accepted: an object with exactly one each of x, y, width and height among any
// other members, or an array of exactly four numbers. Both must be strict JSON with only white
// space around them and valid UTF-8 throughout. Numbers must be finite doubles: an underflow reads
// as zero, but an overflow rejects the file.
TEST(WindowPlaceReader, AcceptsOnlyTheTwoForms)
{
    // The four required members without braces, so cases can add members before or after them.
    std::string const four = R"("x":1,"y":2,"width":3,"height":4)";
    std::vector<ReadCase> cases = {
        { "compact object", R"({"x":200,"y":100,"width":1000,"height":600})", Place { 200, 100, 1000, 600 } },
        { "array with spaces and a line feed", "[10, 20, 800, 600]\n", Place { 10, 20, 800, 600 } },
        { "keys in another order, fractions, extra keys of every kind",
            R"({"height":600,"width":800.5,"extra":{"a":[1,2,{"b":null}],"c":false},"y":-20,"s":"\u00e9\"\\ ","x":10,"t":true,"n":-1.5e3})",
            Place { 10, -20, 800.5, 600 } },
        { "white space of the four kinds around and inside",
            " \t\r\n{ \"x\" : 1 ,\n\"y\":2,\"width\":3,\"height\":4 }\r\n", Place { 1, 2, 3, 4 } },
        { "exponents", "[1e2, -0.5, 1E+3, 2.5e-1]", Place { 100, -0.5, 1000, 0.25 } },
        { "escaped key", R"({"\u0078":1,"y":2,"width":3,"height":4})", Place { 1, 2, 3, 4 } },
        { "other keys repeated", "{\"a\":1,\"a\":[]," + four + "}", Place { 1, 2, 3, 4 } },
        { "a number too small for a float reads as zero", "[1e-400, 0, 1, 1]", Place { 0, 0, 1, 1 } },
        { "a long integer", "[123456789012345678901234567890, 0, 1, 1]", Place { 1.2345678901234568e29, 0, 1, 1 } },
        { "nesting well within bounds", "{\"deep\":" + nested(100) + "," + four + "}", Place { 1, 2, 3, 4 } },
        { "non-ASCII text in a skipped value", "{\"名\":\"ウィンドウ\"," + four + "}", Place { 1, 2, 3, 4 } },

        { "x twice", R"({"x":1,"x":2,"y":2,"width":3,"height":4})", std::nullopt },
        { "height missing", R"({"x":1,"y":2,"width":3})", std::nullopt },
        { "upper-case X", R"({"X":1,"y":2,"width":3,"height":4})", std::nullopt },
        { "width as text", R"({"x":1,"y":2,"width":"800","height":4})", std::nullopt },
        { "null", R"({"x":null,"y":2,"width":3,"height":4})", std::nullopt },
        { "true", R"({"x":true,"y":2,"width":3,"height":4})", std::nullopt },
        { "array value", R"({"x":[1],"y":2,"width":3,"height":4})", std::nullopt },
        { "object value", R"({"x":{},"y":2,"width":3,"height":4})", std::nullopt },
        { "three elements", "[1,2,3]", std::nullopt },
        { "five elements", "[1,2,3,4,5]", std::nullopt },
        { "text element", R"([1,2,"3",4])", std::nullopt },
        { "comma after the last element", "[1,2,3,4,]", std::nullopt },
        { "comma after the last member", "{" + four + ",}", std::nullopt },
        { "a character after the bracket", "[1,2,3,4] x", std::nullopt },
        { "a character after the brace", "{" + four + "};", std::nullopt },
        { "two values", "[1,2,3,4][1,2,3,4]", std::nullopt },
        { "empty file", "", std::nullopt },
        { "only white space", " \n\t", std::nullopt },
        { "byte-order mark", "\xEF\xBB\xBF[1,2,3,4]", std::nullopt },
        { "bytes that are not UTF-8", "{" + four + ",\"n\":\"\xC3\x28\"}", std::nullopt },
        { "a text value", R"("1,2,3,4")", std::nullopt },
        { "a number value", "1", std::nullopt },
        { "null value", "null", std::nullopt },
        { "NaN", "[NaN,1,1,1]", std::nullopt },
        { "Infinity", "[Infinity,1,1,1]", std::nullopt },
        { "minus Infinity", "[-Infinity,1,1,1]", std::nullopt },
        { "nan in an object", R"({"x":nan,"y":2,"width":3,"height":4})", std::nullopt },
        { "too large for a float", "[1e400,0,1,1]", std::nullopt },
        { "too large, negative", "[-1e400,0,1,1]", std::nullopt },
        { "leading zero", "[01,2,3,4]", std::nullopt },
        { "dot without digits", "[1.,2,3,4]", std::nullopt },
        { "dot first", "[.5,2,3,4]", std::nullopt },
        { "plus sign", "[+1,2,3,4]", std::nullopt },
        { "exponent without digits", "[1e,2,3,4]", std::nullopt },
        { "lone minus", "[-,2,3,4]", std::nullopt },
        { "hex", "[0x10,2,3,4]", std::nullopt },
        { "nesting too deep", "{\"deep\":" + nested(200) + "," + four + "}", std::nullopt },
        { "unbalanced nesting", "{\"deep\":" + std::string(100000, '[') + "," + four + "}", std::nullopt },
        { "cut off inside the object", "{" + four, std::nullopt },
        { "cut off inside the array", "[1,2,3,", std::nullopt },
        { "cut off inside a text", "{" + four + ",\"a\":\"abc", std::nullopt },
        { "cut off inside an escape", "{" + four + ",\"a\":\"\\u00", std::nullopt },
        { "a NUL after the value", std::string("[1,2,3,4]\0", 10), std::nullopt },
        { "binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), std::nullopt },
        { "control character in a text", "{" + four + ",\"a\":\"\x01\"}", std::nullopt },
        { "unknown escape", "{" + four + ",\"a\":\"\\q\"}", std::nullopt },
        { "single quotes", "{'x':1,'y':2,'width':3,'height':4}", std::nullopt },
        { "comment", "[1,2,3,4] // placed", std::nullopt },
        { "misspelt literal", "{" + four + ",\"a\":tru}", std::nullopt },
    };
    // The optional is compared as a whole, so both a wrong place and a wrongly accepted text fail,
    // tagged with the case name.
    for (auto const& c : cases) {
        auto place = lumivane::read_place(c.text);
        EXPECT_EQ(place, c.expected) << c.name;
    }
}

// place_from_physical divides by the scale: at 1.5, the position (300, 150) and size 1500 × 900
// become (200, 100) and 1000 × 600. The output is an object with keys in a fixed order, no spaces,
// and each number in its shortest form that reads back exactly.
TEST(WindowPlaceWriter, WritesTheCompactFormWithShortestNumbers)
{
    auto place = lumivane::place_from_physical(1.5, { 300, 150 }, { 1500, 900 });
    ASSERT_TRUE(place);
    EXPECT_EQ(lumivane::write_place(*place), R"({"x":200,"y":100,"width":1000,"height":600})");

    // Integers carry no fraction, 1e21 and 1e-7 come out in exponent form, and 0.1 and -7.25 do
    // not.
    EXPECT_EQ(
        lumivane::write_place(Place { 0.1, -7.25, 1e21, 1e-7 }), R"({"x":0.1,"y":-7.25,"width":1e21,"height":1e-7})");

    // Every value reads back as the same float.
    for (double value : { 1.0 / 3, 0.1 + 0.2, 5e-324, DBL_MAX, -0.0, 1e300, 123456.789, 1280.0 / 1.25 }) {
        Place p { value, -value, value, value };
        auto back = lumivane::read_place(lumivane::write_place(p));
        ASSERT_TRUE(back) << lumivane::write_place(p);
        // Negative zero compares equal to zero, so the sign bit is checked on its own.
        EXPECT_EQ(std::signbit(back->x), std::signbit(value));
        EXPECT_EQ(*back, p) << lumivane::write_place(p);
    }
}

// A width or height below one logical pixel after scaling is refused: at scale 2, one physical
// pixel is 0.5 and refused, while two pixels are exactly 1 and accepted. Scale 0 is refused as
// well, since dividing by it gives no finite value.
TEST(WindowPlaceWriter, RefusesPlacesBelowOnePixelOrNotFinite)
{
    EXPECT_FALSE(lumivane::place_from_physical(2, { 0, 0 }, { 1, 600 }));
    EXPECT_FALSE(lumivane::place_from_physical(2, { 0, 0 }, { 600, 1 }));
    EXPECT_TRUE(lumivane::place_from_physical(2, { 0, 0 }, { 2, 2 }));
    EXPECT_FALSE(lumivane::place_from_physical(0, { 0, 0 }, { 600, 600 }));
    // Negative positions scale the same way: -500 / 1.25 = -400 and -10 / 1.25 = -8.
    auto negative = lumivane::place_from_physical(1.25, { -500, -10 }, { 1000, 500 });
    ASSERT_TRUE(negative);
    EXPECT_EQ(*negative, (Place { -400, -8, 800, 400 }));
}

// Both rectangles of the monitor get the same position and size; the scale defaults to 1.
fw::Monitor monitor(int32_t x, int32_t y, uint32_t w, uint32_t h, double scale = 1)
{
    return fw::Monitor { { { x, y }, { w, h } }, { { x, y }, { w, h } }, scale };
}

// monitor_holding returns the index of the first listed monitor that contains the place's test
// point, with left and top edges inside and right and bottom edges outside. As the edge cases
// show, the test point lies half the width right of x and 14 below y: x -400 with width 800 puts
// it at 0, and x 1520 puts it at 1920, just outside a 1920-wide monitor.
TEST(WindowPlaceTestPoint, HalfOpenBoundsOverOneAndTwoMonitors)
{
    auto const one = std::vector { monitor(0, 0, 1920, 1080) };
    auto const right = std::vector { monitor(0, 0, 1920, 1080), monitor(1920, 0, 1920, 1080) };
    auto const below = std::vector { monitor(0, 0, 1920, 1080), monitor(0, 1080, 1920, 1080) };
    auto const left = std::vector { monitor(0, 0, 1920, 1080), monitor(-2560, -200, 2560, 1440) };
    // Physical 3840 × 2160 at scale 2 starts at logical 1920 / 2 = 960: it overlaps the first.
    auto const scaled = std::vector { monitor(1920, 0, 3840, 2160, 2), monitor(0, 0, 1920, 1080) };
    struct Case {
        char const* name;
        Place place;
        std::vector<fw::Monitor> monitors;
        std::optional<size_t> expected;
    };
    std::vector<Case> cases = {
        { "inside", { 100, 100, 800, 600 }, one, 0 },
        { "left edge belongs", { -400, 100, 800, 600 }, one, 0 },
        { "top edge belongs", { 100, -14, 800, 600 }, one, 0 },
        { "right edge does not belong", { 1520, 100, 800, 600 }, one, std::nullopt },
        { "just left of the right edge", { 1519.5, 100, 800, 600 }, one, 0 },
        { "bottom edge does not belong", { 100, 1066, 800, 600 }, one, std::nullopt },
        { "right edge, second monitor there", { 1520, 100, 800, 600 }, right, 1 },
        { "bottom edge, second monitor there", { 100, 1066, 800, 600 }, below, 1 },
        { "far off every monitor", { 5000, 5000, 800, 600 }, right, std::nullopt },
        { "monitor left of the first", { -1000, -100, 400, 300 }, left, 1 },
        { "above the left monitor", { -1000, -215, 400, 300 }, left, std::nullopt },
        { "scaled monitor, listed first, wins where they overlap", { 1000, 100, 200, 100 }, scaled, 0 },
        { "scaled monitor's logical right edge", { 2820, 100, 200, 100 }, scaled, std::nullopt },
        { "only the unscaled monitor", { 100, 100, 200, 100 }, scaled, 1 },
        { "no monitors", { 100, 100, 800, 600 }, {}, std::nullopt },
    };
    // With no monitors there is nothing to hold the point, so the result is empty.
    for (auto const& c : cases)
        EXPECT_EQ(lumivane::monitor_holding(c.place, c.monitors), c.expected) << c.name;
}

// Each user move or resize of the main window rewrites the file at once with the logical
// placement. Changes made while maximized, minimized or fullscreen are not saved, and neither is a
// size below one logical pixel.
TEST(WindowPlace, MovesAndResizesOfTheMainWindowAreSaved)
{
    testing_support::TempHome home;
    testing_support::Program program;
    // Set before run, so the program sees a single monitor at scale 1.5 from the start.
    program.platform().set_monitors({ monitor(0, 0, 3840, 2160, 1.5) });
    program.run([&](fw::App& app, headless::Platform& hp) {
        EXPECT_EQ(lumivane::window_place_path(app), place_file(home));
        // No file exists until the window is first moved or resized.
        EXPECT_FALSE(std::filesystem::exists(place_file(home)));
        hp.user_move("main", { 300, 150 });
        hp.user_resize("main", { 1500, 900 });
        EXPECT_EQ(read_file(place_file(home)), R"({"x":200,"y":100,"width":1000,"height":600})");

        // Maximized, minimized or fullscreen: the last normal placement stays.
        for (auto flag : { &headless::WindowState::maximized, &headless::WindowState::minimized,
                 &headless::WindowState::fullscreen }) {
            hp.window("main")->*flag = true;
            hp.user_move("main", { 0, 0 });
            hp.user_resize("main", { 3000, 1800 });
            hp.window("main")->*flag = false;
        }
        EXPECT_EQ(read_file(place_file(home)), R"({"x":200,"y":100,"width":1000,"height":600})");

        // Below one logical pixel nothing is written.
        hp.user_resize("main", { 1, 900 });
        EXPECT_EQ(read_file(place_file(home)), R"({"x":200,"y":100,"width":1000,"height":600})");
        // Back to 1500 wide, the file now also carries the move to (0, 0) made while a flag was
        // set, because position and size are saved together from the window's current values.
        hp.user_resize("main", { 1500, 900 });
        EXPECT_EQ(read_file(place_file(home)), R"({"x":0,"y":0,"width":1000,"height":600})");

        // The panel's moves are its own business.
        fw::WindowOptions panel;
        panel.label = "panel";
        panel.url = "menubar.html";
        ASSERT_TRUE(app.create_window(panel));
        hp.user_move("panel", { 10, 10 });
        hp.user_resize("panel", { 340, 520 });
        EXPECT_EQ(read_file(place_file(home)), R"({"x":0,"y":0,"width":1000,"height":600})");

        // No stray temporary files are left beside it.
        size_t files = 0;
        // Counting every entry of the config directory shows that the writes leave nothing but the
        // placement file.
        for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator(place_file(home).parent_path()))
            ++files;
        EXPECT_EQ(files, 1u);
    });
}

// Saving the same placement again is skipped only while the file is still the one the program last
// wrote. Left alone, it is not rewritten; changed in place, replaced by a new file with identical
// text, or removed, it is written again. A changed inode shows a rewrite.
TEST(WindowPlace, TheSamePlacementIsWrittenAgainOnlyWhenTheFileIsNoLongerTheOneWritten)
{
    // Zero for a file that cannot be stat'ed, as in the removed case.
    auto inode = [](std::filesystem::path const& path) {
        struct stat info { };
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    // The configured size 1280 × 800 together with the move to (100, 80).
    std::string const saved = R"({"x":100,"y":80,"width":1280,"height":800})";
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> meddle;
        bool rewritten;
    };
    std::vector<Case> cases = {
        { "left alone", [](auto const&) {}, false },
        { "changed in place", [](auto const& path) { write_file(path, "[1,2,3,4]"); }, true },
        { "replaced by the same text",
            [](auto const& path) {
                std::filesystem::remove(path);
                write_file(path, R"({"x":100,"y":80,"width":1280,"height":800})");
            },
            true },
        { "removed", [](auto const& path) { std::filesystem::remove(path); }, true },
    };
    for (auto const& c : cases) {
        testing_support::TempHome home;
        testing_support::Program program;
        program.run([&](fw::App&, headless::Platform& hp) {
            hp.user_move("main", { 100, 80 });
            ASSERT_EQ(read_file(place_file(home)), saved) << c.name;
            c.meddle(place_file(home));
            // Taken after meddling, so only the resize below can change it; in the removed case it
            // is zero, and any written file then differs.
            auto before = inode(place_file(home));
            // A resize that leaves the placement as it was, as after a move from the same change.
            hp.user_resize("main", hp.window("main")->size);
            EXPECT_EQ(read_file(place_file(home)), saved) << c.name;
            EXPECT_EQ(inode(place_file(home)) != before, c.rewritten) << c.name;
        });
    }
}

// A placement saved by one run is applied by the next, including a negative x, with size and
// position both restored.
TEST(WindowPlace, AStartPutsTheWindowBackWhereItWasMoved)
{
    testing_support::TempHome home;
    {
        testing_support::Program first;
        first.run([&](fw::App&, headless::Platform& hp) {
            hp.user_resize("main", { 1000, 700 });
            hp.user_move("main", { -300, 40 });
        });
    }
    testing_support::Program second;
    second.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { -300, 40 }));
        EXPECT_EQ(hp.window("main")->size, (fw::PhysicalSize { 1000, 700 }));
    });
}

// A start that applies the file does not rewrite it when the window reports that same placement,
// as long as the text is exactly the compact form. Spaced-out text for the same place is replaced
// by the compact form. In both cases a real move afterwards is still saved.
TEST(WindowPlace, AStartThatPutsTheWindowBackLeavesTheFileAsItWas)
{
    // Fails the current check if the file cannot be stat'ed, then returns whatever stat filled in.
    auto stat_of = [](std::filesystem::path const& path) {
        struct stat info { };
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info;
    };
    struct Case {
        char const* name;
        std::string text;
        bool rewritten_at_start;
    };
    std::vector<Case> const cases = {
        { "the form this program writes", R"({"x":-300,"y":40,"width":1000,"height":700})", false },
        // Read as the same place, but written back in the program's own form.
        { "the same place, spaced out", R"({ "x": -300, "y": 40, "width": 1000, "height": 700 })", true },
    };
    for (auto const& c : cases) {
        testing_support::TempHome home;
        std::filesystem::create_directories(place_file(home).parent_path());
        write_file(place_file(home), c.text);
        auto before = stat_of(place_file(home));
        testing_support::Program program;
        program.run([&](fw::App&, headless::Platform& hp) {
            EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { -300, 40 })) << c.name;
            // The window reports where it was put.
            hp.user_move("main", hp.window("main")->position);
            hp.user_resize("main", hp.window("main")->size);
            auto now = stat_of(place_file(home));
            // A new inode shows the file was replaced during start-up handling.
            EXPECT_EQ(now.st_ino != before.st_ino, c.rewritten_at_start) << c.name;
            EXPECT_EQ(read_file(place_file(home)),
                c.rewritten_at_start ? R"({"x":-300,"y":40,"width":1000,"height":700})" : c.text)
                << c.name;
            // A real move is still saved.
            hp.user_move("main", { 10, 20 });
            EXPECT_EQ(read_file(place_file(home)), R"({"x":10,"y":20,"width":1000,"height":700})") << c.name;
        });
    }
}

// Texts the reader rejects, and a valid place whose test point lies on no monitor, leave the
// window at its configured placement and the file untouched. For the configured position: (1920 −
// 1280) / 2 = 320 and (1040 − 800) / 2 = 120.
TEST(WindowPlace, FilesThatCannotBeUsedLeaveTheConfiguredPlacementAndTheFile)
{
    // The configured main window: 1280 × 800, centred on the 1920 × 1040 work area.
    fw::PhysicalPosition const configured { 320, 120 };
    std::vector<std::string> const texts = {
        "\xEF\xBB\xBF{\"x\":10,\"y\":10,\"width\":900,\"height\":700}",
        "[10,20,800]",
        "{\"x\":10,\"y\":10,\"width\":900,\"height\":700}}",
        std::string("\x00\xFF\xFE", 3),
        // On no monitor: the test point lies on the right edge.
        "{\"x\":1520,\"y\":10,\"width\":800,\"height\":700}",
    };
    for (auto const& text : texts) {
        testing_support::TempHome home;
        write_file(place_file(home), text);
        testing_support::Program program;
        program.run([&](fw::App&, headless::Platform& hp) {
            EXPECT_EQ(hp.window("main")->position, configured);
            EXPECT_EQ(hp.window("main")->size, (fw::PhysicalSize { 1280, 800 }));
        });
        // Compared after the run, so nothing done during or after start-up touched the file.
        EXPECT_EQ(read_file(place_file(home)), text);
    }
}

TEST(WindowPlace, SizeComesBeforePositionAndIsNotClamped)
{
    testing_support::TempHome home;
    // Partly off the screen, and smaller than the window allows: applied as saved (the window
    // system may then keep its minimum).
    write_file(place_file(home), R"({"x":-600,"y":900,"width":1400,"height":300})");
    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { -600, 900 }));
        // Width 1400 and the partly off-screen position are applied as saved, but the height ends
        // up 480 rather than 300.
        EXPECT_EQ(hp.window("main")->size, (fw::PhysicalSize { 1400, 480 }));
    });
}

// A window-state file that marks main as maximized wins: the window starts maximized at the
// configured (320, 120), and the placement file keeps its text.
TEST(WindowPlace, AMaximizedStartNeitherReadsNorAppliesTheFile)
{
    testing_support::TempHome home;
    write_file(place_file(home), R"({"x":10,"y":10,"width":900,"height":700})");
    // A second file in the same config directory, holding the main window's maximized state.
    write_file(home.path() / ".config/app.lumivane.desktop/.window-state.json", R"({"main":{"maximized":true}})");
    testing_support::Program program;
    program.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_TRUE(hp.window("main")->maximized);
        EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { 320, 120 }));
    });
    EXPECT_EQ(read_file(place_file(home)), R"({"x":10,"y":10,"width":900,"height":700})");
}

// The window system may fail to answer: a failed yes/no query counts as no, while a failed
// measurement leaves the last saved placement.
TEST(WindowPlace, FailedQueriesWhileSaving)
{
    using Op = headless::WindowOperation;
    struct Case {
        char const* name;
        Op failing;
        bool headless::WindowState::*flag; // set while the query fails, or nullptr
        bool saved;
    };
    std::vector<Case> const cases {
        { "maximized", Op::IsMaximized, &headless::WindowState::maximized, true },
        { "minimized", Op::IsMinimized, &headless::WindowState::minimized, true },
        { "fullscreen", Op::IsFullscreen, &headless::WindowState::fullscreen, true },
        { "scale", Op::ScaleFactor, nullptr, false },
        { "position", Op::OuterPosition, nullptr, false },
        { "size", Op::InnerSize, nullptr, false },
    };
    for (auto const& c : cases) {
        testing_support::TempHome home;
        testing_support::Program program;
        program.run([&](fw::App&, headless::Platform& hp) {
            // Without a scale set, the physical move is saved unchanged, which gives the baseline
            // text.
            hp.user_move("main", { 300, 150 });
            ASSERT_EQ(read_file(place_file(home)), R"({"x":300,"y":150,"width":1280,"height":800})") << c.name;
            hp.set_window_error(c.failing, "no answer");
            // The flag is set while its query fails, so a save can only happen because the failed
            // query counts as no.
            if (c.flag)
                hp.window("main")->*c.flag = true;
            hp.user_move("main", { 40, 60 });
            // A failed measurement saves nothing, so the baseline text stays.
            auto expected = c.saved ? R"({"x":40,"y":60,"width":1280,"height":800})"
                                    : R"({"x":300,"y":150,"width":1280,"height":800})";
            EXPECT_EQ(read_file(place_file(home)), expected) << c.name;
        });
    }
}

// At start a failed maximized query is taken as not maximized, so the saved place is still applied
// in full.
TEST(WindowPlace, AFailedMaximizedQueryAtStartCountsAsNo)
{
    testing_support::TempHome home;
    write_file(place_file(home), R"({"x":10,"y":20,"width":900,"height":700})");
    testing_support::Program program;
    program.platform().set_window_error(headless::WindowOperation::IsMaximized, "no answer");
    program.run([&](fw::App&, headless::Platform& hp) {
        EXPECT_EQ(hp.window("main")->position, (fw::PhysicalPosition { 10, 20 }));
        EXPECT_EQ(hp.window("main")->size, (fw::PhysicalSize { 900, 700 }));
    });
}

// Size and position are applied one after the other; either failing leaves the other applied.
TEST(WindowPlace, OneFailedStepOfTheRestoreLeavesTheOther)
{
    using Op = headless::WindowOperation;
    struct Case {
        Op failing;
        fw::PhysicalPosition position;
        fw::PhysicalSize size;
    };
    // The configured main window: 1280 × 800 at (320, 120).
    std::vector<Case> const cases {
        { Op::SetSize, { 10, 20 }, { 1280, 800 } },
        { Op::SetPosition, { 320, 120 }, { 900, 700 } },
    };
    for (auto const& c : cases) {
        testing_support::TempHome home;
        write_file(place_file(home), R"({"x":10,"y":20,"width":900,"height":700})");
        testing_support::Program program;
        // Set before run, so the restore at start meets the error. A failed size step keeps 1280 ×
        // 800 but still applies the saved position (10, 20), and a failed position step keeps
        // (320, 120) but applies the saved 900 × 700.
        program.platform().set_window_error(c.failing, "refused");
        program.run([&](fw::App&, headless::Platform& hp) {
            EXPECT_EQ(hp.window("main")->position, c.position);
            EXPECT_EQ(hp.window("main")->size, c.size);
        });
    }
}

}
