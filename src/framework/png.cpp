#include "framework/png.h"

#include <png.h>

#include <cstring>
#include <string>

namespace fw {

Result<Image> decode_png(std::span<uint8_t const> bytes)
{
    if (bytes.size() > PNG_MAX_FILE)
        return error("PNG file too large: " + std::to_string(bytes.size()) + " bytes");
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return error("invalid PNG signature");

    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
        std::string message = image.message;
        png_image_free(&image);
        return error(message);
    }
    if (image.width == 0 || image.height == 0 || image.width > PNG_MAX_SIDE || image.height > PNG_MAX_SIDE) {
        png_image_free(&image);
        return error("PNG image too large: " + std::to_string(image.width) + " x " + std::to_string(image.height)
            + " pixels (at most " + std::to_string(PNG_MAX_SIDE) + " on each side)");
    }
    image.format = PNG_FORMAT_RGBA;
    Image out;
    out.width = image.width;
    out.height = image.height;
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) {
        std::string message = image.message;
        png_image_free(&image);
        return error(message);
    }
    // Warnings (a bad ancillary chunk) leave a usable image.
    png_image_free(&image);
    return out;
}

}
