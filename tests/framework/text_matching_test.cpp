/*
 * Checks whole-text wildcard matching in two modes, and strict percent decoding. With StarOnly a
 * '?' is an ordinary character, while StarAndQuestion lets it stand for exactly one character. A
 * match must cover the entire text.
 */
#include "framework/percent.h"
#include "framework/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(Wildcard, MatchesWholeTexts)
{
    struct Case {
        char const* pattern;
        char const* text;
        fw::Wildcards kind;
        bool match;
    } const cases[] = {
        { "*", "", fw::Wildcards::StarAndQuestion, true },
        { "https://*.lumivane.app/*", "https://api.lumivane.app/x", fw::Wildcards::StarOnly, true },
        { "https://*.lumivane.app/*", "https://api.lumivane.app.evil.test/x", fw::Wildcards::StarOnly, false },
        { "main", "main2", fw::Wildcards::StarAndQuestion, false },
        { "a*b*c", "aXXbYYbZc", fw::Wildcards::StarAndQuestion, true },
        { "a*b*c", "aXXbYYbZ", fw::Wildcards::StarAndQuestion, false },
        { "file?.txt", "file1.txt", fw::Wildcards::StarAndQuestion, true },
        { "file?.txt", "file12.txt", fw::Wildcards::StarAndQuestion, false },
        // "?" is a plain character in URL patterns.
        { "https://x.test/?q=*", "https://x.test/?q=1", fw::Wildcards::StarOnly, true },
        { "https://x.test/?q=*", "https://x.test/aq=1", fw::Wildcards::StarOnly, false },
    };
    // Matching is anchored at both ends, so "main2" fails against "main". A host that merely
    // starts with the pattern's domain and goes on past it also fails, because the literal text
    // after the star must be found in full.
    for (auto const& c : cases)
        EXPECT_EQ(fw::wildcard_match(c.pattern, c.text, c.kind), c.match) << c.pattern << " ~ " << c.text;
}

TEST(Percent, StrictDecodingRefusesMalformedEscapes)
{
    EXPECT_EQ(fw::percent_decode_strict("plugin%3Afs%7Cwrite_file"), "plugin:fs|write_file");
    EXPECT_EQ(fw::percent_decode_strict("%2F%2e%2E"), "/..");
    EXPECT_EQ(fw::percent_decode_strict(""), "");
    // Either hex case decodes. A percent sign must be followed by two hex digits, or the whole
    // input is refused; this covers a trailing percent sign and a single digit.
    for (auto const* bad : { "%", "%4", "%zz", "a%g1", "100%" })
        EXPECT_FALSE(fw::percent_decode_strict(bad)) << bad;
}

}
