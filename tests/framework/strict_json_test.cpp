#include "framework/components/window_state.h"
#include "framework/strict_json.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace sfs = std::filesystem;

TEST(StrictJson, FilesAreReadUpToTheCap)
{
    testing_support::TempHome home;
    struct Case {
        char const* name;
        size_t size;
        bool read;
    };
    std::vector<Case> const cases {
        { "empty", 0, true },
        { "at the cap", fw::MAX_JSON_FILE, true },
        { "one byte past the cap", fw::MAX_JSON_FILE + 1, false },
        { "far past the cap", 3 * fw::MAX_JSON_FILE, false },
    };
    for (auto const& c : cases) {
        auto path = home.path() / "file.json";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(c.size, ' ');
        auto text = fw::read_json_file_text(path);
        EXPECT_EQ(text.has_value(), c.read) << c.name;
        if (text) {
            EXPECT_EQ(text->size(), c.size) << c.name;
        }
    }
    EXPECT_FALSE(fw::read_json_file_text(home.path() / "missing.json"));
    // A folder is not a file.
    EXPECT_FALSE(fw::read_json_file_text(home.path()));
}

TEST(StrictJson, ReadsOneValueWithinTheDepth)
{
    auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    struct Case {
        char const* name;
        std::string text;
        std::optional<fw::JsonRefusal> refusal;
    };
    std::vector<Case> const cases {
        { "object", R"({"a":[1,2.5,"x",null,true]})", std::nullopt },
        { "at the depth", nested(fw::MAX_JSON_DEPTH), std::nullopt },
        { "past the depth", nested(fw::MAX_JSON_DEPTH + 1), fw::JsonRefusal::TooDeep },
        { "two values", "[1][2]", fw::JsonRefusal::Invalid },
        { "comment", "[1] // no", fw::JsonRefusal::Invalid },
        { "trailing comma", "[1,]", fw::JsonRefusal::Invalid },
        { "empty", "", fw::JsonRefusal::Invalid },
        { "bad UTF-8 in a string", "[\"\xC3\x28\"]", fw::JsonRefusal::Invalid },
        { "NUL after the value", std::string("[1]\0", 4), fw::JsonRefusal::Invalid },
        // What follows a NUL is not skipped: the NUL alone refuses the text, deep or not.
        { "NUL before deep nesting", std::string("[1]\0", 4) + nested(1000), fw::JsonRefusal::Invalid },
    };
    for (auto const& c : cases) {
        auto read = fw::read_strict_json(c.text);
        EXPECT_EQ(read.json.has_value(), !c.refusal) << c.name;
        if (c.refusal && !read.json) {
            EXPECT_EQ(read.refusal, *c.refusal) << c.name;
        }
    }
    auto twice = fw::read_strict_json(R"({"a":1,"b":{"c":1,"c":2},"a":3})");
    ASSERT_TRUE(twice.json);
    EXPECT_EQ(twice.json->duplicate_keys, (std::vector<std::string> { "/b/c", "/a" }));
    EXPECT_EQ(twice.json->value["a"], 3);
}

// The saved window states go through the same reader: too deep a file restores nothing.
TEST(StrictJson, WindowStatesRefuseDeepFiles)
{
    auto deep = R"({"main":{"maximized":true},"x":)" + std::string(fw::MAX_JSON_DEPTH + 1, '[')
        + std::string(fw::MAX_JSON_DEPTH + 1, ']') + "}";
    EXPECT_TRUE(fw::read_window_states(deep).empty());
    auto fine = fw::read_window_states(R"({"main":{"maximized":true},"x":[[[]]]})");
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_TRUE(fine.at("main").maximized);
}

}
