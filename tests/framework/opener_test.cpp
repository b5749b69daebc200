/*
 * Checks fw::Opener::classify. Text that begins with a scheme and a colon is a Url; anything else
 * is a Path. The scheme starts with a letter, is at least two chars long, and holds only letters,
 * digits, '+', '-' or '.'.
 */
#include "framework/components/opener.h"

#include <gtest/gtest.h>

namespace {

using Kind = fw::OpenTarget::Kind;

TEST(Opener, ClassifiesTargetsByTheirScheme)
{
    struct Case {
        char const* target;
        Kind kind;
    };
    std::vector<Case> const cases {
        { "https://example.com/a", Kind::Url },
        { "mailto:someone@example.com", Kind::Url },
        { "tel:+123", Kind::Url },
        { "web+app:x", Kind::Url },
        { "a1.b-c+d:rest", Kind::Url },
        // One letter before the colon is a drive, not a scheme.
        { "C:\\Users\\file.pdf", Kind::Path },
        { "/home/user/file.pdf", Kind::Path },
        { "relative/file.pdf", Kind::Path },
        { "1http://example.com", Kind::Path },
        { "ht tp://example.com", Kind::Path },
        { ":nothing", Kind::Path },
        { "", Kind::Path },
    };
    for (auto const& c : cases) {
        auto target = fw::Opener::classify(c.target);
        EXPECT_EQ(target.kind, c.kind) << c.target;
        // The text is kept exactly as given for both kinds.
        EXPECT_EQ(target.text, c.target);
    }
}

}
