/*
 * Checks fw::parse_json_body on byte input. It reports keys repeated within one object as JSON
 * Pointer paths, refuses text that is not JSON or that holds a raw NUL byte, and refuses nesting
 * past fw::MAX_JSON_DEPTH with a message of its own. Every case goes through the parse helper, so
 * the parser always sees plain bytes.
 */
#include "framework/json_body.h"

#include <gtest/gtest.h>

namespace {

// Copies every char of the string into the byte vector, including NULs inside strings built with
// an explicit length, so the parser sees exactly the bytes the test wrote.
fw::Result<fw::JsonBody> parse(std::string const& text)
{
    return fw::parse_json_body(std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(JsonBody, ReportsKeysGivenTwiceByPointer)
{
    struct Case {
        char const* text;
        std::vector<std::string> duplicates;
    };
    // Paths escape '~' as ~0 and '/' as ~1, and array elements appear by index. In the last case a
    // repeat nested inside the second "a" is listed after the repeat of "a" itself.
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
    // When a key repeats, the later value is the one kept.
    EXPECT_EQ(parse(R"({"a":1,"a":2})")->value["a"], 2);
}

TEST(JsonBody, NotJsonIsNothing)
{
    EXPECT_FALSE(parse("{"));
    EXPECT_FALSE(parse(""));
    EXPECT_FALSE(parse("\x89PNG"));
}

// The parser stops at a NUL byte: the text after it would be neither read nor checked.
TEST(JsonBody, ANulByteAnywhereIsMalformed)
{
    // 200 nested arrays after the NUL. The expected error is the NUL refusal, not a depth refusal.
    std::string const deep = std::string(200, '[') + std::string(200, ']');
    for (auto const& text : std::vector<std::string> {
             std::string("{\"a\":1}\0", 8),
             std::string("{\"a\":1}\0{\"a\":2}", 15),
             std::string("{\"a\":1}\0", 8) + deep,
             std::string("{\"a\":\"x\0y\"}", 11),
             std::string("\0", 1),
             std::string("[1,\0 2]", 7),
         }) {
        auto body = parse(text);
        ASSERT_FALSE(body) << testing::PrintToString(text);
        // Every case fails with the same message, wherever the NUL sits.
        EXPECT_EQ(body.error(), "invalid JSON in the IPC body");
    }
    // An escaped NUL inside a string is JSON.
    auto escaped = parse(R"({"a":"x\u0000y"})");
    ASSERT_TRUE(escaped);
    // The escape decodes to a real NUL, so the value is three chars long.
    EXPECT_EQ(escaped->value["a"], std::string("x\0y", 3));
}

TEST(JsonBody, NestingIsBounded)
{
    // arrays(3) gives "[[[]]]"; objects(2) gives {"a":{"a":1}}. siblings(n) puts n + 1 empty
    // arrays in one outer array, so the text is long but only two levels deep.
    auto arrays = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto objects = [](size_t depth) {
        std::string text;
        for (size_t i = 0; i < depth; ++i)
            text += R"({"a":)";
        return text + "1" + std::string(depth, '}');
    };
    auto siblings = [](size_t count) {
        std::string text = "[";
        for (size_t i = 0; i < count; ++i)
            text += "[],";
        return text + "[]]";
    };
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::string> refusal;
    };
    // The bound is inclusive: depth max is accepted and max + 1 is refused.
    auto const max = fw::MAX_JSON_DEPTH;
    // Brackets inside strings, even after an escaped quote, do not count toward depth. A million
    // unclosed '[' gets the depth message rather than the JSON one, while the shallow "[1," gets
    // the JSON one.
    for (auto const& c : std::vector<Case> {
             { "arrays at the bound", arrays(max), std::nullopt },
             { "arrays past the bound", arrays(max + 1), "IPC body nested too deeply" },
             { "objects at the bound", objects(max), std::nullopt },
             { "objects past the bound", objects(max + 1), "IPC body nested too deeply" },
             { "brackets in a string", R"({"a":")" + std::string(1000, '[') + R"("})", std::nullopt },
             { "escaped quote keeps the string open", R"({"a":"\")" + std::string(1000, '{') + R"("})", std::nullopt },
             { "many shallow siblings", siblings(100000), std::nullopt },
             { "unclosed and deep", std::string(1'000'000, '['), "IPC body nested too deeply" },
             { "not JSON", "[1,", "invalid JSON in the IPC body" },
         }) {
        auto body = parse(c.text);
        if (c.refusal) {
            ASSERT_FALSE(body) << c.name;
            EXPECT_EQ(body.error(), *c.refusal) << c.name;
        } else {
            EXPECT_TRUE(body) << c.name;
        }
    }
}

}
