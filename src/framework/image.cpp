/*
 * Shrinks an RGBA image by box averaging: each output pixel maps to a rectangle of source pixels,
 * whose colours are summed weighted by alpha and whose alpha is the plain mean.
 */
#include "framework/image.h"

#include <algorithm>
#include <cstddef>

namespace fw {

Image scale_to_fit(Image const& image, uint32_t max_side)
{
    // A zero max_side, or an image already within it, gives the input back unchanged.
    if (max_side == 0 || (image.width <= max_side && image.height <= max_side))
        return image;
    Image out;
    uint32_t longer = std::max(image.width, image.height);
    // Both sides scale by max_side over the longer, rounding down but never below 1: 1000 by 10
    // with max_side 100 gives 100 by 1.
    out.width = std::max<uint32_t>(1, uint32_t(uint64_t(image.width) * max_side / longer));
    out.height = std::max<uint32_t>(1, uint32_t(uint64_t(image.height) * max_side / longer));
    out.rgba.resize(size_t(out.width) * out.height * 4);
    for (uint32_t y = 0; y < out.height; ++y) {
        // The source rows [y0, y1), at least one: with 10 source rows and 3 output rows, row 1
        // covers rows 3 to 5.
        uint32_t y0 = uint32_t(uint64_t(y) * image.height / out.height);
        uint32_t y1 = std::max(y0 + 1, uint32_t(uint64_t(y + 1) * image.height / out.height));
        for (uint32_t x = 0; x < out.width; ++x) {
            uint32_t x0 = uint32_t(uint64_t(x) * image.width / out.width);
            uint32_t x1 = std::max(x0 + 1, uint32_t(uint64_t(x + 1) * image.width / out.width));
            uint64_t sum[4] = {};
            for (uint32_t sy = y0; sy < y1; ++sy) {
                uint8_t const* p = image.rgba.data() + (size_t(sy) * image.width + x0) * 4;
                for (uint32_t sx = x0; sx < x1; ++sx, p += 4) {
                    for (int c = 0; c < 3; ++c)
                        sum[c] += uint64_t(p[c]) * p[3];
                    sum[3] += p[3];
                }
            }
            uint64_t count = uint64_t(y1 - y0) * (x1 - x0);
            uint8_t* q = out.rgba.data() + (size_t(y) * out.width + x) * 4;
            for (int c = 0; c < 3; ++c)
                q[c] = sum[3] ? uint8_t((sum[c] + sum[3] / 2) / sum[3]) : 0;
            // Alpha is the rounded mean over the block's pixel count.
            q[3] = uint8_t((sum[3] + count / 2) / count);
        }
    }
    return out;
}

}
