#include "framework/png.h"
#include "support/png_bytes.h"

#include <gtest/gtest.h>

namespace {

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

void put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

// A PNG whose header claims the given size; the data is one empty row.
std::vector<uint8_t> claimed_size(uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    std::vector<uint8_t> ihdr { 'I', 'H', 'D', 'R' };
    put32(ihdr, width);
    put32(ihdr, height);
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
        auto image = fw::decode_png(c.bytes);
        EXPECT_FALSE(image) << c.name;
        if (!image) {
            EXPECT_FALSE(image.error().empty()) << c.name;
        }
    }
    EXPECT_EQ(fw::decode_png(std::vector<uint8_t> { 1, 2, 3 }).error(), "invalid PNG signature");
    EXPECT_EQ(fw::decode_png(std::vector<uint8_t>(fw::PNG_MAX_FILE + 1)).error(),
        "PNG file too large: " + std::to_string(fw::PNG_MAX_FILE + 1) + " bytes");
}

}
