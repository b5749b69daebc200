#include "framework/json_body.h"

#include <gtest/gtest.h>

namespace {

std::optional<fw::JsonBody> parse(std::string const& text)
{
    return fw::parse_json_body(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(JsonBody, ReportsKeysGivenTwiceByPointer)
{
    struct Case {
        char const* text;
        std::vector<std::string> duplicates;
    };
    for (auto const& c : std::vector<Case> {
             { R"({"a":1,"b":2})", {} },
             { R"({"a":1,"a":2})", { "/a" } },
             { R"({"on":true,"labels":{"open":"O","quit":"Q","open":"P"}})", { "/labels/open" } },
             { R"({"x":[{"k":1},{"k":2,"k":3}]})", { "/x/1/k" } },
             { R"({"a/b":{"~":1,"~":2}})", { "/a~1b/~0" } },
             { R"([1,2,{"a":{"b":0},"a":{"b":1,"b":2}}])", { "/2/a", "/2/a/b" } },
         }) {
        auto body = parse(c.text);
        ASSERT_TRUE(body) << c.text;
        EXPECT_EQ(body->duplicate_keys, c.duplicates) << c.text;
    }
    EXPECT_EQ(parse(R"({"a":1,"a":2})")->value["a"], 2);
}

TEST(JsonBody, NotJsonIsNothing)
{
    EXPECT_FALSE(parse("{"));
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("\x89PNG"));
}

}
