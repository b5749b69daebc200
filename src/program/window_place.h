#pragma once

#include "framework/app.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumivane {

// The main window's normal placement in logical pixels: outer position, inner size.
struct Place {
    double x { 0 };
    double y { 0 };
    double width { 0 };
    double height { 0 };
    bool operator==(Place const&) const = default;
};

inline constexpr char const* WINDOW_PLACE_FILE = "window-place.json";

// <per-user config folder>/<identifier>/window-place.json, or nothing when the folder is unknown.
std::optional<std::filesystem::path> window_place_path(fw::App& app);

// Saves the placement of the given window (the main window) unless it is maximized, minimized
// or fullscreen. Every failure is silent.
void save_window_place(fw::App& app, fw::Window const& window);

// Puts the main window back where it was saved, when the saved spot is on a present monitor and
// the window is not maximized. Every failure is silent.
void restore_window_place(fw::App& app);

// The pieces, as plain functions.

// {"x":…,"y":…,"width":…,"height":…} with the shortest numbers that read back unchanged.
std::string write_place(Place const& place);

// Reads the two accepted forms: an object with exactly the four number keys among any others,
// or an array of four numbers. The text must be valid UTF-8 and hold nothing after the value.
std::optional<Place> read_place(std::string_view text);

// Physical outer position and inner size over the scale factor; nothing below 1 × 1 logical
// pixel or when a value is not finite.
std::optional<Place> place_from_physical(double scale, fw::PhysicalPosition position, fw::PhysicalSize size);

// The first monitor, in the given order, whose logical bounds (half-open) hold the point half
// the window's width right of its left edge and 14 logical pixels below its top edge.
std::optional<size_t> monitor_holding(Place const& place, std::vector<fw::Monitor> const& monitors);

}
