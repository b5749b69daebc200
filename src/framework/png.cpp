#include "framework/png.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>
#include <vector>

namespace fw {

namespace {

// Ancillary chunks that say nothing about the pixels of a straight RGBA image. libpng would
// allocate each one's declared length (up to 2 GiB) before any limit of ours applies, and
// only warn when it exceeds its own limit; treated as unknown, they are skipped unread.
png_byte const IGNORED_CHUNKS[] = {
    'b',
    'K',
    'G',
    'D',
    '\0',
    'c',
    'H',
    'R',
    'M',
    '\0',
    'e',
    'X',
    'I',
    'f',
    '\0',
    'g',
    'A',
    'M',
    'A',
    '\0',
    'h',
    'I',
    'S',
    'T',
    '\0',
    'i',
    'C',
    'C',
    'P',
    '\0',
    'i',
    'T',
    'X',
    't',
    '\0',
    'o',
    'F',
    'F',
    's',
    '\0',
    'p',
    'C',
    'A',
    'L',
    '\0',
    'p',
    'H',
    'Y',
    's',
    '\0',
    's',
    'B',
    'I',
    'T',
    '\0',
    's',
    'C',
    'A',
    'L',
    '\0',
    's',
    'P',
    'L',
    'T',
    '\0',
    's',
    'R',
    'G',
    'B',
    '\0',
    't',
    'E',
    'X',
    't',
    '\0',
    't',
    'I',
    'M',
    'E',
    '\0',
    'z',
    'T',
    'X',
    't',
    '\0',
};

// Whatever libpng may allocate for one chunk, and how many ancillary chunks it may keep.
constexpr png_alloc_size_t CHUNK_MALLOC_MAX = 1024 * 1024;
constexpr png_uint_32 CHUNK_CACHE_MAX = 16;

struct Reader {
    std::span<uint8_t const> bytes;
    size_t offset { 0 };
    char message[256] {};
};

void read_bytes(png_structp png, png_bytep out, size_t length)
{
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    if (length > reader->bytes.size() - reader->offset)
        png_error(png, "PNG file ends early");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

void on_error(png_structp png, png_const_charp message)
{
    auto* reader = static_cast<Reader*>(png_get_error_ptr(png));
    std::snprintf(reader->message, sizeof reader->message, "%s", message ? message : "PNG decoding failed");
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp)
{
    // A damaged ancillary chunk leaves a usable image.
}

uint32_t big_endian(uint8_t const* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// Everything between setjmp and a longjmp of libpng lives outside this frame, so that a jump
// skips no destructor. Returns false with reader.message on a fault.
bool decode_into(png_structp png, png_infop info, Reader& reader, Image& out, std::vector<png_bytep>& rows)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_read_fn(png, &reader, read_bytes);
    png_set_user_limits(png, PNG_MAX_SIDE, PNG_MAX_SIDE);
    png_set_chunk_malloc_max(png, CHUNK_MALLOC_MAX);
    png_set_chunk_cache_max(png, CHUNK_CACHE_MAX);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, int(sizeof IGNORED_CHUNKS / 5));
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int color = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &color, nullptr, nullptr, nullptr);
    png_set_expand(png);
    png_set_scale_16(png);
    if (color == PNG_COLOR_TYPE_GRAY || color == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    if (!(color & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4)
        png_error(png, "PNG pixel format not supported");

    out.width = width;
    out.height = height;
    out.rgba.resize(size_t(width) * height * 4);
    rows.resize(height);
    for (size_t y = 0; y < height; ++y)
        rows[y] = out.rgba.data() + y * size_t(width) * 4;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

}

Result<Image> decode_png(std::span<uint8_t const> bytes)
{
    if (bytes.size() > PNG_MAX_FILE)
        return error("PNG file too large: " + std::to_string(bytes.size()) + " bytes");
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0)
        return error("invalid PNG signature");
    // The header comes first: its size is refused in our words before libpng sees the file.
    if (bytes.size() >= 24 && std::memcmp(bytes.data() + 12, "IHDR", 4) == 0) {
        uint32_t width = big_endian(bytes.data() + 16);
        uint32_t height = big_endian(bytes.data() + 20);
        if (width > PNG_MAX_SIDE || height > PNG_MAX_SIDE)
            return error("PNG image too large: " + std::to_string(width) + " x " + std::to_string(height)
                + " pixels (at most " + std::to_string(PNG_MAX_SIDE) + " on each side)");
    }

    Reader reader { bytes };
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_error, on_warning);
    if (!png)
        return error("PNG decoder could not be created");
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return error("PNG decoder could not be created");
    }
    Image out;
    std::vector<png_bytep> rows;
    bool decoded = decode_into(png, info, reader, out, rows);
    png_destroy_read_struct(&png, &info, nullptr);
    if (!decoded)
        return error(std::string(reader.message));
    return out;
}

}
