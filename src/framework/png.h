#pragma once

#include "framework/image.h"
#include "framework/result.h"

#include <cstdint>
#include <span>

namespace fw {

// Images larger than this on either side are refused before any pixel is decoded, so that a
// small file cannot make the host allocate without bound.
inline constexpr uint32_t PNG_MAX_SIDE = 4096;
// Files larger than this are refused unread.
inline constexpr size_t PNG_MAX_FILE = 32 * 1024 * 1024;

// Decodes a PNG file into straight 8-bit RGBA; else the decoder's description of the fault.
Result<Image> decode_png(std::span<uint8_t const> bytes);

}
