#pragma once

// What the desktop backend translates between GDK, WebKit and the framework, as plain functions
// that need no display.

#include "framework/desktop.h"
#include "framework/geometry.h"
#include "framework/image.h"
#include "platform/gtk/origin.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gtk {

// A rectangle in GDK's coordinates (logical pixels of the virtual screen).
struct LogicalRect {
    int x { 0 };
    int y { 0 };
    int width { 0 };
    int height { 0 };
};

fw::PhysicalPosition to_physical(double x, double y, int scale);
fw::PhysicalRect to_physical(LogicalRect rect, int scale);
fw::Monitor to_monitor(LogicalRect geometry, LogicalRect work_area, int scale);
// GDK's coordinates of a point in physical pixels; a scale below 1 counts as 1. Rounds toward
// negative infinity, so that a point never lands right of or below the physical one.
struct LogicalPoint {
    int x { 0 };
    int y { 0 };
    bool operator==(LogicalPoint const&) const = default;
};
LogicalPoint to_logical(fw::PhysicalPosition position, int scale);

// The icon's rectangle at the moment of a click. GtkStatusIcon answers a 1 × 1 rectangle while the
// icon is not embedded yet: then the rectangle is an empty one at the pointer.
fw::PhysicalRect icon_rect_at_click(std::optional<LogicalRect> geometry, double x_root, double y_root, int scale);

// The top-left corner that centres a window of the given size in the work area.
fw::LogicalPosition centre_in(LogicalRect work_area, double width, double height);

struct IpcCaller {
    std::string origin;
    bool top_frame { true };
};

// Who called: the page of the web view, unless the request's Origin header names another origin,
// which only a frame of another origin than the page can send.
IpcCaller ipc_caller(std::string_view page_uri, std::optional<std::string> const& origin_header);

// The command of an ipc://localhost/<percent-encoded command> path, or nothing when the path is
// malformed.
std::optional<std::string> ipc_command(std::string_view path);

// Whether the web view may navigate its top frame to this URI: the program's pages do not navigate
// away from its own origin.
bool navigation_allowed(std::string_view uri);

// X11 window icons travel in one property, which GDK caps at 262,144 32-bit values (sizes included)
// and drops silently past that: a 512-pixel image never reaches the window manager. The sizes to
// offer instead: the image's own when it fits, then the usual smaller ones, the aspect kept.
struct IconSize {
    int width { 0 };
    int height { 0 };
    bool operator==(IconSize const&) const = default;
};
std::vector<IconSize> window_icon_sizes(int width, int height);

// The framework's button for a GDK button number on the tray icon: 1, 2 and 3 are the left, middle
// and right ones; the others (the side buttons 8 and 9 among them) are none of these.
std::optional<fw::MouseButton> tray_button(unsigned button);

// A menu text as DBusMenu hosts show it: they read an underscore as the mark of a mnemonic, so each
// one is doubled to show as written.
std::string dbusmenu_label(std::string_view text);

// A StatusNotifierItem's icon pixels: ARGB32 in network byte order.
std::vector<uint8_t> to_argb32(fw::Image const& image);

}
