#pragma once

// Where the panel opens beside the notification-area icon, and when a click must leave it hidden.
// Plain functions of plain inputs, so that every rule is tested without a display.

#include "framework/geometry.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumivane {

// Logical pixels, multiplied by the monitor's scale factor before use.
inline constexpr double PANEL_WIDTH = 340;
inline constexpr double PANEL_HEIGHT = 520;
inline constexpr double PANEL_MARGIN = 6;

// A click this soon after the panel hid on losing focus is the click that took the focus away.
inline constexpr std::chrono::milliseconds REOPEN_GUARD { 300 };

// Rounds to the nearest whole pixel, halves away from zero; nothing when the value is not a
// number or does not fit a 32-bit signed coordinate.
std::optional<int32_t> round_to_pixel(double value);

// The first monitor, in the given order, whose bounds hold the point; bounds are half-open on both
// axes, so a point on the shared edge of two monitors belongs to the right or lower one.
std::optional<fw::Monitor> monitor_at(std::vector<fw::Monitor> const& monitors, fw::PhysicalPosition point);

// The panel's top-left corner in physical pixels for an icon rectangle in physical pixels: centred
// on the icon, kept a margin inside the work area, below an icon in the upper half of its monitor
// and above one in the lower half. Nothing when the icon's corner lies on no monitor, or when the
// result does not fit 32-bit coordinates: the panel then stays where it was.
std::optional<fw::PhysicalPosition> panel_position(fw::PhysicalRect icon, std::vector<fw::Monitor> const& monitors);

// Whether a click at now must leave the panel hidden, given when it last hid on losing focus.
bool reopen_blocked(
    std::optional<std::chrono::steady_clock::time_point> last_hidden, std::chrono::steady_clock::time_point now);

}
