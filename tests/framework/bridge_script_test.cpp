#include "framework/bridge_script.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

TEST(BridgeScript, ReadsACallAsTheBridgeWritesIt)
{
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::array<std::string, 3>> call; // id, command, body
    };
    std::vector<Case> const cases {
        { "a call", R"(12 10 page_ready{"a":1})", std::array<std::string, 3> { "12", "page_ready", R"({"a":1})" } },
        { "an empty body", "1 3 abc", std::array<std::string, 3> { "1", "abc", "" } },
        { "a body that starts like a command", "7 1 ab c", std::array<std::string, 3> { "7", "a", "b c" } },
        { "an empty command", "3 0 {}", std::array<std::string, 3> { "3", "", "{}" } },
        // The page counts in UTF-16 units: é is one, a character past U+FFFF two.
        { "a two-byte character", "4 2 \xC3\xA9x{}", std::array<std::string, 3> { "4", "\xC3\xA9x", "{}" } },
        { "a four-byte character", "5 3 \xF0\x9F\x98\x80x{}",
            std::array<std::string, 3> { "5", "\xF0\x9F\x98\x80x", "{}" } },
        { "half of a four-byte character", "5 1 \xF0\x9F\x98\x80{}", std::nullopt },
        { "a command longer than the text", "6 20 page_ready{}", std::nullopt },
        { "no length", "6 page_ready{}", std::nullopt },
        { "no id", " 10 page_ready{}", std::nullopt },
        { "an id that is not a number", "x1 10 page_ready{}", std::nullopt },
        { "an id of 16 digits", "1234567890123456 1 a{}", std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto call = fw::read_ipc_call(c.text);
        ASSERT_EQ(call.has_value(), c.call.has_value()) << c.name;
        if (call) {
            EXPECT_EQ(call->id, (*c.call)[0]) << c.name;
            EXPECT_EQ(call->command, (*c.call)[1]) << c.name;
            EXPECT_EQ(call->body, (*c.call)[2]) << c.name;
        }
    }
}

TEST(BridgeScript, SplitsAMessageIntoItsFields)
{
    // Long enough for whole words of ASCII, with characters of every width between them.
    std::string const mixed = std::string(20, 'a') + "\xC3\xA9" + std::string(9, 'b') + "\xF0\x9F\x98\x80"
        + std::string(8, 'c') + "\xE2\x82\xAC";
    size_t const mixed_units = 20 + 1 + 9 + 2 + 8 + 1;
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::vector<std::string>> fields;
    };
    std::vector<Case> const cases {
        { "the key alone", "3 key", std::vector<std::string> { "key" } },
        { "the key and two calls", "3 key15 1 10 page_ready7 2 1 a{}",
            std::vector<std::string> { "key", "1 10 page_ready", "2 1 a{}" } },
        { "an empty field", "3 key0 ", std::vector<std::string> { "key", "" } },
        { "characters of every width", "3 key" + std::to_string(mixed_units) + " " + mixed + "1 x",
            std::vector<std::string> { "key", mixed, "x" } },
        // Long runs of ASCII are counted in blocks: fields that end inside, at and after one.
        { "long ASCII fields", "70 " + std::string(70, 'x') + "32 " + std::string(32, 'y') + "1 z",
            std::vector<std::string> { std::string(70, 'x'), std::string(32, 'y'), "z" } },
        { "long ASCII, then a four-byte character", "35 " + std::string(33, 'x') + "\xF0\x9F\x98\x80" + "1 z",
            std::vector<std::string> { std::string(33, 'x') + "\xF0\x9F\x98\x80", "z" } },
        { "a long field one unit past the end", "41 " + std::string(40, 'x'), std::nullopt },
        { "a length past the end", "3 key9 1 1 a", std::nullopt },
        { "a length that splits a character", "1 \xF0\x9F\x98\x80", std::nullopt },
        { "text after the last field without a length", "3 keyxyz", std::nullopt },
        { "no space after the length", "3key", std::nullopt },
        { "a length of 16 digits", "0000000000000003 key", std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto fields = fw::read_ipc_message(c.text);
        ASSERT_EQ(fields.has_value(), c.fields.has_value()) << c.name;
        if (fields) {
            EXPECT_EQ(std::vector<std::string>(fields->begin(), fields->end()), *c.fields) << c.name;
        }
    }
}

TEST(BridgeScript, AMessageIsTakenWholeOnlyWhenEveryCallInItCanBeAnswered)
{
    struct Case {
        char const* name;
        std::string text;
        std::optional<std::string> key;
    } const cases[] = {
        { "the key alone", "3 key", "key" },
        { "the key and two calls", "3 key15 1 10 page_ready7 2 1 a{}", "key" },
        { "a call with an empty command", "3 key4 1 0 ", "key" },
        { "a call without an id", "3 key13 10 page_ready", std::nullopt },
        { "a call whose command runs past it", "3 key6 1 9 ab", std::nullopt },
        { "a field past the end after good calls", "3 key7 2 1 a{}9 3 1 b", std::nullopt },
        { "nothing", "", std::nullopt },
    };
    for (auto const& c : cases) {
        auto key = fw::check_ipc_message(c.text);
        ASSERT_EQ(key.has_value(), c.key.has_value()) << c.name;
        if (key) {
            EXPECT_EQ(*key, *c.key) << c.name;
        }
    }

    // The same fields one at a time, as the host walks the calls of a message it took.
    fw::IpcFieldReader fields("3 key15 1 10 page_ready0 ");
    std::vector<std::string> got;
    while (auto field = fields.next())
        got.emplace_back(*field);
    EXPECT_FALSE(fields.failed());
    EXPECT_EQ(got, (std::vector<std::string> { "key", "1 10 page_ready", "" }));
    fw::IpcFieldReader broken("3 key9 1");
    EXPECT_TRUE(broken.next());
    EXPECT_FALSE(broken.next());
    EXPECT_TRUE(broken.failed());
}

TEST(BridgeScript, AnswersAreLinesOfIdOutcomeAndJson)
{
    std::string text;
    fw::append_ipc_answer(text, "3", true, "null");
    EXPECT_EQ(text, "3 1null");
    fw::append_ipc_answer(text, "12", false, R"("line\nbreak")");
    EXPECT_EQ(text, "3 1null\n12 0\"line\\nbreak\"");
}

}
