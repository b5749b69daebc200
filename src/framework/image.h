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

// The image made no larger than max_side on either side, keeping its proportions; each pixel
// the average of the area it covers, weighted by alpha so that transparent pixels lend no
// colour. An image that already fits comes back as it is.
Image scale_to_fit(Image const& image, uint32_t max_side);

}
