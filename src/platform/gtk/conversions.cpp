/*
 * Converts between GDK's logical coordinates and the framework's physical pixels, parses the parts
 * of IPC requests and navigation targets, and reshapes window icons, menu labels and tray pixels
 * for the desktop's protocols. Each function takes plain values and reads no display state, so the
 * rest of the backend calls them after reading GDK or WebKit.
 */
#include "platform/gtk/conversions.h"

#include "framework/percent.h"

#include "framework/platform.h"

#include <algorithm>
#include <cmath>

namespace gtk {

namespace {

// Rounds halves away from zero: 1.5 at scale 1 gives 2, and -1.5 gives -2.
int32_t scaled(double value, int scale)
{
    return int32_t(std::lround(value * scale));
}

}

fw::PhysicalPosition to_physical(double x, double y, int scale)
{
    return { scaled(x, scale), scaled(y, scale) };
}

fw::PhysicalRect to_physical(LogicalRect rect, int scale)
{
    // A negative width or height comes out as 0 instead of wrapping to a huge unsigned size.
    return { { scaled(rect.x, scale), scaled(rect.y, scale) },
        { uint32_t(std::max(0, scaled(rect.width, scale))), uint32_t(std::max(0, scaled(rect.height, scale))) } };
}

LogicalPoint to_logical(fw::PhysicalPosition position, int scale)
{
    int divisor = std::max(1, scale);
    auto down = [divisor](int32_t value) {
        // Integer division truncates toward zero, so a negative value is negated, rounded up and
        // negated back: -3 at scale 2 gives -((3 + 1) / 2) = -2, the floor of -1.5, while 3 gives
        // 1. Widening to 64 bits keeps the negation of the smallest int32 from overflowing.
        return int(value >= 0 ? value / divisor : -((int64_t(-int64_t(value)) + divisor - 1) / divisor));
    };
    return { down(position.x), down(position.y) };
}

fw::Monitor to_monitor(LogicalRect geometry, LogicalRect work_area, int scale)
{
    return { to_physical(geometry, scale), to_physical(work_area, scale), double(scale) };
}

fw::PhysicalRect icon_rect_at_click(std::optional<LogicalRect> geometry, double x_root, double y_root, int scale)
{
    if (geometry && geometry->width > 1 && geometry->height > 1)
        return to_physical(*geometry, scale);
    return { to_physical(x_root, y_root, scale), { 0, 0 } };
}

fw::LogicalPosition centre_in(LogicalRect work_area, double width, double height)
{
    // An odd remainder goes to the right and bottom: a window 400 wide in an area 1921 wide starts
    // at x + 760.
    return { work_area.x + std::floor((work_area.width - width) / 2),
        work_area.y + std::floor((work_area.height - height) / 2) };
}

IpcCaller ipc_caller(std::string_view page_uri, std::optional<std::string> const& origin_header)
{
    auto page_origin = origin_of(page_uri);
    // A frame of the page's own origin could reach the page's globals anyway: it counts as the page.
    if (origin_header && *origin_header != page_origin)
        return { *origin_header, false };
    return { page_origin, true };
}

std::optional<std::string> ipc_command(std::string_view path)
{
    if (!path.starts_with('/'))
        return std::nullopt;
    path.remove_prefix(1);
    // One segment: an encoded "/" belongs to the name, a bare one does not.
    if (path.find('/') != std::string_view::npos)
        return std::nullopt;
    // "/a%2Fb" decodes to the command "a/b", while "/" alone decodes to an empty name, which the
    // next check refuses.
    auto decoded = fw::percent_decode_strict(path);
    if (!decoded)
        return std::nullopt;
    auto& command = *decoded;
    if (command.empty() || command.find('\0') != std::string::npos)
        return std::nullopt;
    return command;
}

bool navigation_allowed(std::string_view uri)
{
    return origin_of(uri) == fw::APP_ORIGIN || uri == "about:blank" || uri == "about:srcdoc";
}

std::vector<IconSize> window_icon_sizes(int width, int height)
{
    std::vector<IconSize> sizes;
    if (width <= 0 || height <= 0)
        return sizes;
    int largest = std::max(width, height);
    // The own size is offered only when its longer side is at most 256, and a side equal to it is
    // skipped below so it is not offered twice. For 300 × 150 the list is 256 × 128, 128 × 64 and
    // so on down to 16 × 8; for 100 × 50 it is 100 × 50, then 64 × 32 down to 16 × 8.
    if (largest <= 256)
        sizes.push_back({ width, height });
    for (int side : { 256, 128, 64, 48, 32, 16 }) {
        if (side >= largest)
            continue;
        auto scaled = [&](int length) { return std::max(1, int(std::lround(double(length) * side / largest))); };
        sizes.push_back({ scaled(width), scaled(height) });
    }
    return sizes;
}

std::optional<fw::MouseButton> tray_button(unsigned button)
{
    switch (button) {
    case 1:
        return fw::MouseButton::Left;
    case 2:
        return fw::MouseButton::Middle;
    case 3:
        return fw::MouseButton::Right;
    default:
        return std::nullopt;
    }
}

std::string dbusmenu_label(std::string_view text)
{
    std::string label;
    label.reserve(text.size());
    for (char c : text) {
        label += c;
        if (c == '_')
            label += '_';
    }
    return label;
}

std::vector<uint8_t> to_argb32(fw::Image const& image)
{
    std::vector<uint8_t> result;
    size_t pixels = size_t(image.width) * image.height;
    // A buffer that is not exactly width × height × 4 bytes gives an empty result.
    if (image.rgba.size() != pixels * 4)
        return result;
    result.resize(pixels * 4);
    for (size_t i = 0; i < pixels; ++i) {
        // Alpha moves to the front of each pixel: the bytes r, g, b, a become a, r, g, b.
        result[i * 4 + 0] = image.rgba[i * 4 + 3];
        result[i * 4 + 1] = image.rgba[i * 4 + 0];
        result[i * 4 + 2] = image.rgba[i * 4 + 1];
        result[i * 4 + 3] = image.rgba[i * 4 + 2];
    }
    return result;
}

}
