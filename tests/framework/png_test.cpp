/*
 * Tests fw::decode_png and fw::scale_to_fit. Decoding must give straight 8-bit RGBA for each
 * colour type, and must refuse malformed, oversized and huge-chunk input with a message. A chunk
 * claiming gigabytes must not raise memory use, measured in a forked child. Helpers build PNG
 * bytes by hand: put32 writes big-endian words, and put_chunk frames a chunk with its CRC so its
 * length and data can be set freely.
 */
#include "framework/png.h"
#include "support/png_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Bitwise CRC-32 with the reflected polynomial PNG uses, starting from all ones and inverted at
// the end. 0u - (crc & 1) is all ones when the low bit is set, which mixes in the polynomial
// without a branch.
uint32_t crc32_of(std::vector<uint8_t> const& bytes)
{
    uint32_t crc = 0xffffffffu;
    for (uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first: 13 becomes 00 00 00 0D.
void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// The length is passed on its own so a chunk can claim a size other than the bytes that follow.
// The CRC covers the type and data but not the length.
void put_chunk(std::vector<uint8_t>& out, char const* type, std::vector<uint8_t> const& data, uint32_t length)
{
    put32(out, length);
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32_of(body));
}

// A PNG whose header claims the given size; the data is one empty row.
std::vector<uint8_t> claimed_size(uint32_t width, uint32_t height)
{
    // Signature, a 13-byte IHDR, then IEND straight away.
    std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> ihdr { 'I', 'H', 'D', 'R' };
    put32(ihdr, width);
    put32(ihdr, height);
    // Bit depth 8, colour type 6 (RGBA), then compression, filter and interlace methods 0.
    for (uint8_t b : { 8, 6, 0, 0, 0 })
        ihdr.push_back(b);
    put32(out, 13);
    out.insert(out.end(), ihdr.begin(), ihdr.end());
    put32(out, crc32_of(ihdr));
    std::vector<uint8_t> iend { 'I', 'E', 'N', 'D' };
    put32(out, 0);
    out.insert(out.end(), iend.begin(), iend.end());
    put32(out, crc32_of(iend));
    return out;
}

TEST(Png, DecodesToStraightRgba)
{
    // A 5 x 3 image whose pixels all decode to 10 20 30 40: 15 pixels times 4 bytes is 60.
    auto image = fw::decode_png(testing_support::make_png(5, 3, 0x10203040));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, 5u);
    EXPECT_EQ(image->height, 3u);
    ASSERT_EQ(image->rgba.size(), 60u);
    for (size_t i = 0; i < 60; i += 4)
        EXPECT_EQ(std::vector<uint8_t>(image->rgba.begin() + long(i), image->rgba.begin() + long(i) + 4),
            (std::vector<uint8_t> { 0x10, 0x20, 0x30, 0x40 }));
}

TEST(Png, RefusesWhatIsNoUsableImage)
{
    auto good = testing_support::make_png(8, 8);
    std::vector<uint8_t> truncated(good.begin(), good.begin() + long(good.size() / 2));
    std::vector<uint8_t> corrupt = good;
    // The signature (8), length (4) and type (4) put IHDR data at 16, so byte 20 is the top byte
    // of the height.
    corrupt[20] ^= 0xff; // inside IHDR: its checksum no longer matches
    struct Case {
        char const* name;
        std::vector<uint8_t> bytes;
    };
    for (auto const& c : std::vector<Case> {
             { "empty", {} },
             { "not png", { 'G', 'I', 'F', '8', '9', 'a', 0, 0, 0 } },
             { "signature only", { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' } },
             { "truncated", truncated },
             { "corrupt header", corrupt },
             { "too wide", claimed_size(fw::PNG_MAX_SIDE + 1, 1) },
             { "huge claim", claimed_size(100000, 100000) },
             { "zero size", claimed_size(0, 0) },
         }) {
        // Each case must fail with a non-empty message; two exact messages are checked below.
        auto image = fw::decode_png(c.bytes);
        EXPECT_FALSE(image) << c.name;
        if (!image) {
            EXPECT_FALSE(image.error().empty()) << c.name;
        }
    }
    EXPECT_EQ(fw::decode_png(std::vector<uint8_t> { 1, 2, 3 }).error(), "invalid PNG signature");
    // These bytes are all zero and would also fail the signature check. The size message shows the
    // size check comes first.
    EXPECT_EQ(fw::decode_png(std::vector<uint8_t>(fw::PNG_MAX_FILE + 1)).error(),
        "PNG file too large: " + std::to_string(fw::PNG_MAX_FILE + 1) + " bytes");
}

// The signature, a 1 x 1 header and one chunk that claims nearly 2 GiB: 41 bytes.
std::vector<uint8_t> claimed_chunk(char const* type)
{
    // 8 signature bytes, a 25-byte IHDR chunk (length, type, 13 data, CRC), then a length of
    // 0x7ffffff0 and a type with no data behind them.
    std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> ihdr;
    put32(ihdr, 1);
    put32(ihdr, 1);
    for (uint8_t b : { 8, 6, 0, 0, 0 })
        ihdr.push_back(b);
    put_chunk(out, "IHDR", ihdr, 13);
    put32(out, 0x7ffffff0);
    out.insert(out.end(), type, type + 4);
    return out;
}

// A good image with ancillary chunks spliced in after the header.
std::vector<uint8_t> with_chunks(
    std::vector<uint8_t> const& png, std::vector<std::pair<char const*, std::vector<uint8_t>>> chunks)
{
    // The first 33 bytes are the signature and the IHDR chunk, so the new chunks follow the header
    // directly.
    std::vector<uint8_t> out(png.begin(), png.begin() + 33);
    for (auto const& [type, data] : chunks)
        put_chunk(out, type, data, uint32_t(data.size()));
    out.insert(out.end(), png.begin() + 33, png.end());
    return out;
}

// The body runs in a forked child, so its allocations never reach this process. ru_maxrss reports
// the child's peak in KiB. _exit skips the child's destructors and test teardown, and any exit
// code other than 0 fails the check below.
long peak_rss_kib_of_child(std::function<void()> const& body)
{
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    struct rusage usage { };
    wait4(child, &status, 0, &usage);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return usage.ru_maxrss;
}

// Resident size in KiB read from /proc; 0 if the line is missing.
long current_rss_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmRSS:"))
            return std::stol(line.substr(6));
    return 0;
}

// libpng allocates an ancillary chunk's declared length before reading it, and only warns when
// it exceeds its own limit: a few bytes must not make the host take gigabytes.
TEST(Png, ChunksThatClaimGigabytesAreRefusedWithoutTakingThem)
{
    for (auto const* type : { "tEXt", "iTXt", "zTXt", "sCAL", "iCCP", "sPLT", "eXIf", "prVt" }) {
        SCOPED_TRACE(type);
        auto bytes = claimed_chunk(type);
        ASSERT_EQ(bytes.size(), 41u);
        // The child starts as a copy of this process, so the current size is the baseline. The
        // bound allows 256 * 1024 KiB, that is 256 MiB, above it.
        long before = current_rss_kib();
        long peak = peak_rss_kib_of_child([&] {
            // A successful decode would mean the claimed chunk was accepted, so the child exits
            // with 3 to fail the status check.
            auto image = fw::decode_png(bytes);
            if (image)
                _exit(3);
        });
        EXPECT_LT(peak, before + 256 * 1024);
    }
}

TEST(Png, AncillaryChunksDoNotChangeThePixels)
{
    auto good = testing_support::make_png(2, 2, 0x10203040);
    std::vector<uint8_t> text { 'T', 'i', 't', 'l', 'e', 0, 'x' };
    // Text, gamma, compressed text, a private chunk and sRGB. The pixels must match those of the
    // plain image.
    auto image = fw::decode_png(with_chunks(good,
        { { "tEXt", text }, { "gAMA", { 0, 0, 0x3a, 0x98 } }, { "zTXt", { 'a', 0, 0, 1, 2 } }, { "prVt", { 1, 2, 3 } },
            { "sRGB", { 9, 9 } } }));
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->rgba, fw::decode_png(good)->rgba);
    // An unknown critical chunk is a fault.
    EXPECT_FALSE(fw::decode_png(with_chunks(good, { { "CRIT", { 1 } } })));
}

// Every colour type comes out as straight 8-bit RGBA.
TEST(Png, EveryColourTypeBecomesRgba)
{
    struct Case {
        char const* name;
        png_uint_32 format;
        std::vector<uint8_t> pixel; // as written
        std::vector<uint8_t> rgba; // as decoded
    };
    for (auto const& c : std::vector<Case> {
             { "gray", PNG_FORMAT_GRAY, { 0x80 }, { 0x80, 0x80, 0x80, 0xff } },
             { "gray alpha", PNG_FORMAT_GA, { 0x80, 0x40 }, { 0x80, 0x80, 0x80, 0x40 } },
             { "rgb", PNG_FORMAT_RGB, { 1, 2, 3 }, { 1, 2, 3, 0xff } },
             { "rgba", PNG_FORMAT_RGBA, { 1, 2, 3, 4 }, { 1, 2, 3, 4 } },
             { "palette with transparency", PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_COLORMAP, { 0 }, { 10, 20, 30, 40 } },
         }) {
        SCOPED_TRACE(c.name);
        // Zeroing the whole struct before setting version is how libpng's simplified API expects a
        // png_image to start. The colormap is used only by the palette case.
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        image.width = 3;
        image.height = 2;
        image.format = c.format;
        image.colormap_entries = 1;
        std::vector<uint8_t> colormap { 10, 20, 30, 40 };
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 6; ++i)
            pixels.insert(pixels.end(), c.pixel.begin(), c.pixel.end());
        png_alloc_size_t size = 0;
        // The first call, with no buffer, only sets size; the second writes into a buffer of that
        // size. Row stride 0 means packed rows.
        ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap.data()));
        std::vector<uint8_t> file(size);
        ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, pixels.data(), 0, colormap.data()));
        auto decoded = fw::decode_png(file);
        ASSERT_TRUE(decoded) << decoded.error();
        ASSERT_EQ(decoded->rgba.size(), 24u);
        // 3 x 2 pixels is 24 bytes; the last 4 bytes, from 20, are one pixel.
        EXPECT_EQ(std::vector<uint8_t>(decoded->rgba.begin() + 20, decoded->rgba.end()), c.rgba);
    }
}

TEST(ScaleToFit, KeepsProportionsAndAveragesByAlpha)
{
    // Builds a w x h image with every pixel set to px.
    auto filled = [](uint32_t w, uint32_t h, std::vector<uint8_t> px) {
        fw::Image image { w, h, std::vector<uint8_t>(size_t(w) * h * 4) };
        for (size_t i = 0; i < image.rgba.size(); ++i)
            image.rgba[i] = px[i % 4];
        return image;
    };
    struct Case {
        uint32_t width, height, max;
        uint32_t out_width, out_height;
    };
    // The longer side is cut to max and the other scaled in proportion: 1024 x 512 gives 256 x
    // 128, and 300 x 4000 gives 300 * 256 / 4000 = 19.2, so 19. A side of 1 stays 1, and images
    // already within max keep their size.
    for (auto const& c : std::vector<Case> {
             { 1024, 1024, 256, 256, 256 },
             { 1024, 512, 256, 256, 128 },
             { 300, 4000, 256, 19, 256 },
             { 4096, 1, 256, 256, 1 },
             { 256, 256, 256, 256, 256 },
             { 10, 20, 256, 10, 20 },
         }) {
        auto scaled = fw::scale_to_fit(filled(c.width, c.height, { 9, 8, 7, 255 }), c.max);
        EXPECT_EQ(scaled.width, c.out_width) << c.width << "x" << c.height;
        EXPECT_EQ(scaled.height, c.out_height) << c.width << "x" << c.height;
        ASSERT_EQ(scaled.rgba.size(), size_t(scaled.width) * scaled.height * 4);
        // An image of one colour keeps that colour after scaling.
        EXPECT_EQ(
            std::vector<uint8_t>(scaled.rgba.end() - 4, scaled.rgba.end()), (std::vector<uint8_t> { 9, 8, 7, 255 }));
    }
    // A transparent pixel lends no colour: red beside clear black stays red, half covered.
    fw::Image pair { 2, 1, { 255, 0, 0, 255, 0, 0, 0, 0 } };
    // Colour is weighted by alpha, so the clear pixel adds nothing and red stays 255. Alpha
    // averages (255 + 0) / 2 = 127.5, rounded to 128.
    EXPECT_EQ(fw::scale_to_fit(pair, 1).rgba, (std::vector<uint8_t> { 255, 0, 0, 128 }));
    fw::Image clear { 2, 2, std::vector<uint8_t>(16, 0) };
    // With zero total alpha the result is all zeros.
    EXPECT_EQ(fw::scale_to_fit(clear, 1).rgba, (std::vector<uint8_t> { 0, 0, 0, 0 }));
}

}
