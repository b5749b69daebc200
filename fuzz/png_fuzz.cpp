// The PNG decoder, under a memory limit (run with -malloc_limit_mb), then the icon scaling.
#include "framework/png.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    auto image = fw::decode_png(std::span<uint8_t const>(data, size));
    if (!image)
        return 0;
    if (image->width == 0 || image->height == 0 || image->width > fw::PNG_MAX_SIDE || image->height > fw::PNG_MAX_SIDE
        || image->rgba.size() != size_t(image->width) * image->height * 4)
        std::abort();
    auto icon = fw::scale_to_fit(*image, 16);
    if (icon.width > 16 || icon.height > 16 || icon.rgba.size() != size_t(icon.width) * icon.height * 4)
        std::abort();
    return 0;
}
