#pragma once

#include <cstdint>
#include <vector>

namespace fw {

// Straight 8-bit RGBA pixels, row by row.
struct Image {
    uint32_t width { 0 };
    uint32_t height { 0 };
    std::vector<uint8_t> rgba;
    bool operator==(Image const&) const = default;
};

}
