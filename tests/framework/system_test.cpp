/*
 * Checks small helpers from the system and semver headers. z85_encode is tested against fixed
 * vectors. Invoke keys must be 20 printable characters free of quote and backslash, and must
 * differ between calls. Version parsing and ordering are checked as well.
 */
#include "framework/semver.h"
#include "framework/system.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// Four input bytes become five characters, so 8 bytes give 10 and 4 give 5.
TEST(System, Z85MatchesTheReferenceVector)
{
    std::array<uint8_t, 8> const bytes { 0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B };
    EXPECT_EQ(fw::z85_encode(bytes), "HelloWorld");
    std::array<uint8_t, 4> const zero {};
    EXPECT_EQ(fw::z85_encode(zero), "00000");
    std::array<uint8_t, 4> const ones { 0xFF, 0xFF, 0xFF, 0xFF };
    EXPECT_EQ(fw::z85_encode(ones), "%nSc0");
}

// Two keys made in a row must differ. The first key is also checked to hold no space, control
// byte, DEL, quote or backslash.
TEST(System, InvokeKeysArePrintableAndFreshEachTime)
{
    auto a = fw::make_invoke_key();
    auto b = fw::make_invoke_key();
    EXPECT_EQ(a.size(), 20u);
    EXPECT_EQ(b.size(), 20u);
    EXPECT_NE(a, b);
    for (char c : a) {
        EXPECT_GT(c, ' ');
        EXPECT_LT(c, 127);
        EXPECT_NE(c, '"');
        EXPECT_NE(c, '\\');
    }
}

TEST(Semver, ParsesAndOrders)
{
    auto v = fw::Version::parse("1.5.3");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->major, 1u);
    EXPECT_EQ(v->minor, 5u);
    EXPECT_EQ(v->patch, 3u);
    EXPECT_TRUE(v->pre.empty());
    EXPECT_EQ(v->to_string(), "1.5.3");

    // Parsing is strict: exactly three numeric parts, no leading zero in a part or in a numeric
    // pre-release identifier, no empty pre-release or build tag, and no prefix.
    for (auto const* bad : { "", "1", "1.5", "1.5.3.4", "01.5.3", "1.5.x", "1.5.3-", "1.5.3+", "1.5.3-01", "v1.5.3" })
        EXPECT_FALSE(fw::Version::parse(bad)) << bad;

    // Ascending precedence.
    // Numeric identifiers of any length compare as numbers, past what 64 bits hold too.
    char const* const order[]
        = { "1.0.0-0", "1.0.0-9", "1.0.0-10", "1.0.0-18446744073709551615", "1.0.0-18446744073709551616",
              "1.0.0-99999999999999999999", "1.0.0-100000000000000000000", "1.0.0-0a", "1.0.0-alpha", "1.0.0-alpha.1",
              "1.0.0-alpha.99999999999999999999", "1.0.0-alpha.100000000000000000000", "1.0.0-alpha.beta", "1.0.0-beta",
              "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.5.3", "1.10.0", "2.0.0" };
    // Each neighbour must compare strictly less. Numeric identifiers sort below alphanumeric ones,
    // a shorter identifier list sorts below a longer one with the same start, and a release sorts
    // above its pre-releases.
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        EXPECT_LT(*fw::Version::parse(order[i]), *fw::Version::parse(order[i + 1]))
            << order[i] << " < " << order[i + 1];
    // Build metadata plays no part in equality.
    EXPECT_EQ(*fw::Version::parse("1.5.3+build.7"), *fw::Version::parse("1.5.3"));
    EXPECT_EQ(
        *fw::Version::parse("1.0.0-rc.100000000000000000000"), *fw::Version::parse("1.0.0-rc.100000000000000000000"));
}

}
