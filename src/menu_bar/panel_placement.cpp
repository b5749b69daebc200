#include "menu_bar/panel_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumivane {

namespace {

// A driver may report a scale of 0, a negative one or none at all; such a monitor is taken at the
// scale it has without any scaling.
double usable_scale(double scale)
{
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

}

std::optional<int32_t> round_to_pixel(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    double rounded = std::round(value);
    if (rounded < double(std::numeric_limits<int32_t>::min()) || rounded > double(std::numeric_limits<int32_t>::max()))
        return std::nullopt;
    return int32_t(rounded);
}

std::optional<fw::Monitor> monitor_at(std::vector<fw::Monitor> const& monitors, fw::PhysicalPosition point)
{
    for (auto const& monitor : monitors)
        if (monitor.bounds.contains(point.x, point.y))
            return monitor;
    return std::nullopt;
}

std::optional<fw::PhysicalPosition> panel_position(fw::PhysicalRect icon, std::vector<fw::Monitor> const& monitors)
{
    auto monitor = monitor_at(monitors, icon.position);
    if (!monitor)
        return std::nullopt;
    // Every term is a 32-bit value or a product with a small factor: doubles hold them exactly
    // enough, and no sum can overflow before the final range check.
    double s = usable_scale(monitor->scale_factor);
    double pw = PANEL_WIDTH * s;
    double ph = PANEL_HEIGHT * s;
    double m = PANEL_MARGIN * s;
    auto const& w = monitor->work_area;
    auto const& b = monitor->bounds;
    double ix = icon.position.x;
    double iy = icon.position.y;

    double x = std::max(std::min(ix + icon.size.width / 2.0 - pw / 2, double(w.position.x) + w.size.width - pw - m),
        double(w.position.x) + m);
    double y = iy < double(b.position.y) + b.size.height / 2.0
        ? std::max(iy + icon.size.height + m, double(w.position.y) + m)
        : std::min(iy - ph - m, double(w.position.y) + w.size.height - ph - m);

    auto px = round_to_pixel(x);
    auto py = round_to_pixel(y);
    if (!px || !py)
        return std::nullopt;
    return fw::PhysicalPosition { *px, *py };
}

bool reopen_blocked(
    std::optional<std::chrono::steady_clock::time_point> last_hidden, std::chrono::steady_clock::time_point now)
{
    return last_hidden && now - *last_hidden < REOPEN_GUARD;
}

}
