/*
 * Plain value types for screen geometry: integer positions and unsigned sizes in physical pixels,
 * double ones in logical units, each with member-wise equality. A monitor pairs its full bounds
 * and work area with a scale factor.
 */
#pragma once

#include <cstdint>

namespace fw {

struct PhysicalPosition {
    int32_t x { 0 };
    int32_t y { 0 };
    bool operator==(PhysicalPosition const&) const = default;
};

struct PhysicalSize {
    uint32_t width { 0 };
    uint32_t height { 0 };
    bool operator==(PhysicalSize const&) const = default;
};

struct LogicalPosition {
    double x { 0 };
    double y { 0 };
    bool operator==(LogicalPosition const&) const = default;
};

struct LogicalSize {
    double width { 0 };
    double height { 0 };
    bool operator==(LogicalSize const&) const = default;
};

// A rectangle in physical pixels.
struct PhysicalRect {
    PhysicalPosition position;
    PhysicalSize size;
    bool operator==(PhysicalRect const&) const = default;
    bool contains(double x, double y) const
    {
        // Half-open and summed in double, so a negative x is not wrapped to unsigned: x -10, width
        // 20 contains 9.5 but not 10.
        return x >= position.x && x < double(position.x) + size.width && y >= position.y
            && y < double(position.y) + size.height;
    }
};

struct Monitor {
    PhysicalRect bounds;
    PhysicalRect work_area;
    double scale_factor { 1.0 };
    bool operator==(Monitor const&) const = default;
};

}
