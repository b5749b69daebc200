/*
 * Builds an in-memory PNG of one solid RGBA colour through libpng's simplified write API.
 */
#pragma once

#include <png.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace testing_support {

// A PNG file of the given size, every pixel the given RGBA colour.
inline std::vector<uint8_t> make_png(uint32_t width, uint32_t height, uint32_t rgba = 0x3366ccff)
{
    png_image image;
    // The simplified API needs a zeroed png_image, including its opaque field, before use.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        // The colour is split high byte first, so 0x11223344 gives R 0x11, G 0x22, B 0x33, A 0x44.
        pixels[i] = uint8_t(rgba >> 24);
        pixels[i + 1] = uint8_t(rgba >> 16);
        pixels[i + 2] = uint8_t(rgba >> 8);
        pixels[i + 3] = uint8_t(rgba);
    }
    png_alloc_size_t size = 0;
    // A first pass with no buffer only reports the needed size; the second writes into a buffer of
    // that size, and the final size it reports trims the vector.
    png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr);
    std::vector<uint8_t> out(size);
    png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, nullptr);
    out.resize(size);
    return out;
}

}
