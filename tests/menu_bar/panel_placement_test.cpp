/*
 * Tests the menu-bar panel's placement rules, its rounding of fractional pixels, and the guard
 * that stops the panel reopening right after it was hidden. The table cases imply a 340 x 520
 * panel with a 6-pixel margin at scale 1, both multiplied by the monitor's scale. The panel is
 * centred on the icon, opens above it when the icon lies in the lower half of its monitor and
 * below it otherwise, and is clamped inside the work area. Every failure, whether no monitor holds
 * the icon or a coordinate leaves 32 bits, answers nullopt rather than a position.
 */
#include "menu_bar/panel_placement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using lumivane::panel_position;
using lumivane::reopen_blocked;
using lumivane::round_to_pixel;

// Extremes of the 32-bit physical coordinate range, used to probe overflow at both ends.
constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();
constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();

// Builds a rectangle from its top-left corner and its unsigned size, in physical pixels.
fw::PhysicalRect rect(int32_t x, int32_t y, uint32_t width, uint32_t height)
{
    return { { x, y }, { width, height } };
}

// A scale of 1 keeps the 340 x 520 panel and 6-pixel margin unchanged; other scales multiply all
// three.
fw::Monitor monitor(fw::PhysicalRect bounds, fw::PhysicalRect work_area, double scale = 1)
{
    return { bounds, work_area, scale };
}

// 1920 x 1080 at the origin with a 48-pixel taskbar at the bottom.
fw::Monitor const BOTTOM_BAR = monitor(rect(0, 0, 1920, 1080), rect(0, 0, 1920, 1032));

// One table row: a label shown on failure, the monitors in search order, the icon's rectangle, and
// the expected top-left corner, or nullopt when no placement is made.
struct PlacementCase {
    char const* what;
    std::vector<fw::Monitor> monitors;
    fw::PhysicalRect icon;
    std::optional<fw::PhysicalPosition> expected;
};

class Placement : public testing::TestWithParam<PlacementCase> { };

// Each row is run on its own through panel_position, so a failure names the case by its label.
TEST_P(Placement, PutsThePanelBesideTheIconInsideTheWorkArea)
{
    auto const& c = GetParam();
    EXPECT_EQ(panel_position(c.icon, c.monitors), c.expected) << c.what;
}

// Non-finite values feed both the scale cases and the rounding test.
double const NaN = std::numeric_limits<double>::quiet_NaN();
double const INF = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Cases, Placement,
    testing::Values(
        // x = max(min(1712 - 170, 1920 - 340 - 6), 6); y = min(1040 - 520 - 6, 1032 - 520 - 6).
        PlacementCase { "worked example", { BOTTOM_BAR }, rect(1700, 1040, 24, 24), { { 1542, 506 } } },
        // 510 x 780 with a 9-pixel margin: x = min(1457, 1401), y = min(251, 243).
        PlacementCase { "worked example at scale 1.5", { monitor(rect(0, 0, 1920, 1080), rect(0, 0, 1920, 1032), 1.5) },
            rect(1700, 1040, 24, 24), { { 1401, 243 } } },
        PlacementCase { "taskbar at the top: below the icon, a margin under the work area's top",
            { monitor(rect(0, 0, 1920, 1080), rect(0, 40, 1920, 1040)) }, rect(1700, 8, 24, 24), { { 1542, 46 } } },
        PlacementCase { "taskbar at the left, icon low: above, clamped to the left edge",
            { monitor(rect(0, 0, 1920, 1080), rect(48, 0, 1872, 1080)) }, rect(12, 1000, 24, 24), { { 54, 474 } } },
        PlacementCase { "taskbar at the left, icon high: below the icon",
            { monitor(rect(0, 0, 1920, 1080), rect(48, 0, 1872, 1080)) }, rect(12, 100, 24, 24), { { 54, 130 } } },
        PlacementCase { "taskbar at the right: the right edge a margin inside the work area",
            { monitor(rect(0, 0, 1920, 1080), rect(0, 0, 1872, 1080)) }, rect(1884, 1000, 24, 24), { { 1526, 474 } } },
        PlacementCase { "icon at the left edge", { BOTTOM_BAR }, rect(0, 1040, 24, 24), { { 6, 506 } } },
        PlacementCase { "icon at the right edge", { BOTTOM_BAR }, rect(1896, 1040, 24, 24), { { 1574, 506 } } },
        PlacementCase { "icon at the top edge", { BOTTOM_BAR }, rect(900, 0, 24, 24), { { 742, 30 } } },
        PlacementCase {
            "icon in the last row of the monitor", { BOTTOM_BAR }, rect(900, 1079, 24, 1), { { 742, 506 } } },
        PlacementCase {
            "exactly half way down counts as the lower half", { BOTTOM_BAR }, rect(900, 540, 24, 24), { { 742, 14 } } },
        PlacementCase { "just above half way opens below", { BOTTOM_BAR }, rect(900, 539, 24, 24), { { 742, 569 } } },
        PlacementCase { "work area narrower than the panel: the left edge wins",
            { monitor(rect(0, 0, 1920, 1080), rect(0, 0, 300, 1032)) }, rect(100, 1040, 24, 24), { { 6, 506 } } },
        PlacementCase { "monitor left of the primary, negative x",
            { BOTTOM_BAR, monitor(rect(-1280, 0, 1280, 1024), rect(-1280, 0, 1280, 984)) }, rect(-100, 990, 24, 24),
            { { -346, 458 } } },
        // 425 x 650 with a 7.5-pixel margin: 4047.5 and 722.5 round away from zero.
        PlacementCase { "second monitor at scale 1.25",
            { BOTTOM_BAR, monitor(rect(1920, 0, 2560, 1440), rect(1920, 0, 2560, 1380), 1.25) },
            rect(4300, 1390, 30, 30), { { 4048, 723 } } },
        PlacementCase { "a corner on the shared edge belongs to the right monitor",
            { BOTTOM_BAR, monitor(rect(1920, 0, 1920, 1080), rect(1920, 0, 1920, 1000)) }, rect(1920, 1040, 24, 24),
            { { 1926, 474 } } },
        PlacementCase { "the first of overlapping monitors wins",
            { BOTTOM_BAR, monitor(rect(0, 0, 1920, 1080), rect(0, 0, 1000, 1000)) }, rect(1700, 1040, 24, 24),
            { { 1542, 506 } } },
        PlacementCase {
            "an empty icon rectangle at the click point", { BOTTOM_BAR }, rect(1700, 1040, 0, 0), { { 1530, 506 } } },
        PlacementCase { "icon on no monitor", { BOTTOM_BAR }, rect(1920, 1040, 24, 24), std::nullopt },
        PlacementCase { "icon above every monitor", { BOTTOM_BAR }, rect(100, -1, 24, 24), std::nullopt },
        PlacementCase { "no monitors", {}, rect(1700, 1040, 24, 24), std::nullopt },
        PlacementCase { "a monitor of zero size holds nothing",
            { monitor(rect(1700, 1040, 0, 0), rect(1700, 1040, 0, 0)) }, rect(1700, 1040, 24, 24), std::nullopt },
        PlacementCase { "scale 0 counts as 1", { monitor(BOTTOM_BAR.bounds, BOTTOM_BAR.work_area, 0) },
            rect(1700, 1040, 24, 24), { { 1542, 506 } } },
        PlacementCase { "a negative scale counts as 1", { monitor(BOTTOM_BAR.bounds, BOTTOM_BAR.work_area, -2) },
            rect(1700, 1040, 24, 24), { { 1542, 506 } } },
        PlacementCase { "NaN scale counts as 1", { monitor(BOTTOM_BAR.bounds, BOTTOM_BAR.work_area, NaN) },
            rect(1700, 1040, 24, 24), { { 1542, 506 } } },
        PlacementCase { "infinite scale counts as 1", { monitor(BOTTOM_BAR.bounds, BOTTOM_BAR.work_area, INF) },
            rect(1700, 1040, 24, 24), { { 1542, 506 } } },
        PlacementCase { "a scale too large for 32-bit coordinates leaves the panel where it was",
            { monitor(BOTTOM_BAR.bounds, BOTTOM_BAR.work_area, 1e300) }, rect(1700, 1040, 24, 24), std::nullopt },
        PlacementCase { "sums past 32 bits leave the panel where it was",
            { monitor(rect(MAX32 - 10, 0, 4000000000u, 100), rect(MAX32 - 10, 0, 4000000000u, 100)) },
            rect(MAX32 - 1, 0, 4000000000u, 10), std::nullopt },
        PlacementCase { "extreme but fitting coordinates are placed",
            { monitor(rect(MIN32, MIN32, 4000, 4000), rect(MIN32, MIN32, 4000, 4000)) }, rect(MIN32, MIN32, 24, 24),
            { { MIN32 + 6, MIN32 + 30 } } }));

// A value given to round_to_pixel and the pixel it should become, or nullopt when it has none in
// 32 bits.
struct RoundingCase {
    double value;
    std::optional<int32_t> expected;
};

// Halves round away from zero, so 0.5 gives 1 and -0.5 gives -1. A result outside the int32 range
// gives nullopt, as do NaN and the infinities, so 2147483647.5 fails while 2147483647.4 gives
// MAX32.
TEST(Placement, RoundsHalvesAwayFromZeroIntoThirtyTwoBits)
{
    RoundingCase const cases[] = {
        { 100.5, 101 },
        { -100.5, -101 },
        { 100.4, 100 },
        { -100.4, -100 },
        { 0.5, 1 },
        { -0.5, -1 },
        { 0, 0 },
        { 2147483647.4, MAX32 },
        { 2147483647.5, std::nullopt },
        { -2147483648.4, MIN32 },
        { -2147483648.5, std::nullopt },
        { 1e20, std::nullopt },
        { NaN, std::nullopt },
        { INF, std::nullopt },
        { -INF, std::nullopt },
    };
    // The value itself is streamed, so a failing row shows which input it was.
    for (auto const& c : cases)
        EXPECT_EQ(round_to_pixel(c.value), c.expected) << c.value;
}

// The guard blocks a reopen while less than 300 ms have passed since the hide. At 299 ms it still
// blocks, at exactly 300 ms it no longer does, and with no recorded hide it never blocks.
TEST(Placement, ReopenGuardHoldsForThreeHundredMillisecondsAfterTheFocusLossHide)
{
    using namespace std::chrono_literals;
    // One fixed now serves every row, so each elapsed time is exact rather than affected by the
    // test's own running time.
    auto const now = std::chrono::steady_clock::now();
    struct Case {
        std::optional<std::chrono::steady_clock::time_point> hidden;
        bool blocked;
    } const cases[] = {
        { std::nullopt, false },
        { now - 100ms, true },
        { now - 299ms, true },
        { now - 300ms, false },
        { now - 400ms, false },
        { now, true },
    };
    // On failure the elapsed milliseconds are printed, or -1 when no hide time was recorded.
    for (auto const& c : cases)
        EXPECT_EQ(reopen_blocked(c.hidden, now), c.blocked)
            << (c.hidden ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *c.hidden).count() : -1);
}

}
