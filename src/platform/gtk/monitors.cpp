/*
 * Reports the displays GDK knows of as fw::Monitor values. describe reads a monitor's full
 * geometry, its work area and its integer scale factor and hands them to to_monitor. monitors()
 * lists each monitor of the default display, skipping any index that yields null.
 * primary_monitor() prefers the monitor marked primary and otherwise falls back to index zero.
 */
#include "platform/gtk/backend.h"
#include "platform/gtk/conversions.h"

namespace gtk {

namespace {

fw::Monitor describe(GdkMonitor* monitor)
{
    GdkRectangle geometry;
    GdkRectangle work_area;
    gdk_monitor_get_geometry(monitor, &geometry);
    gdk_monitor_get_workarea(monitor, &work_area);
    return to_monitor({ geometry.x, geometry.y, geometry.width, geometry.height },
        { work_area.x, work_area.y, work_area.width, work_area.height }, gdk_monitor_get_scale_factor(monitor));
}

}

std::vector<fw::Monitor> Backend::monitors() const
{
    std::vector<fw::Monitor> result;
    auto* display = gdk_display_get_default();
    // With no monitors the count is zero and the returned list is empty.
    int count = gdk_display_get_n_monitors(display);
    for (int i = 0; i < count; ++i)
        if (auto* monitor = gdk_display_get_monitor(display, i))
            result.push_back(describe(monitor));
    return result;
}

std::optional<fw::Monitor> Backend::primary_monitor() const
{
    auto* display = gdk_display_get_default();
    auto* monitor = gdk_display_get_primary_monitor(display);
    // Without a primary monitor (X servers may name none) the first one serves.
    if (!monitor && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (!monitor)
        return std::nullopt;
    return describe(monitor);
}

}
