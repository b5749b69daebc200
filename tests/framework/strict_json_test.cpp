/*
 * Checks the strict JSON path from file to value. read_json_file_text caps the file size.
 * check_strict_json screens a text without building a value and names why it refuses.
 * read_strict_json parses one value within MAX_JSON_DEPTH and reports repeated keys by path. The
 * check is held to the exact acceptance of Json::accept, first over a table of chosen texts, then
 * over every one-byte deletion, cut, overwrite and insertion of three seed texts.
 * read_window_states is shown to take the same reader.
 */
#include "framework/components/window_state.h"
#include "framework/strict_json.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

namespace sfs = std::filesystem;

TEST(StrictJson, FilesAreReadUpToTheCap)
{
    // TempHome supplies the folder that every file in this test is written to and read from.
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
    // Every case writes the same path, so an earlier, larger file must not survive into a later
    // case.
    for (auto const& c : cases) {
        auto path = home.path() / "file.json";
        // Truncating on open is needed because the cases share one path; without it a shorter case
        // would keep the tail of a longer one and be read at the wrong size.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(c.size, ' ');
        auto text = fw::read_json_file_text(path);
        // A read either gives no text or every byte. An empty file still reads, as an empty text,
        // because the size cap is separate from parsing; a file one byte past the cap gives
        // nothing rather than a cut text.
        EXPECT_EQ(text.has_value(), c.read) << c.name;
        if (text) {
            EXPECT_EQ(text->size(), c.size) << c.name;
        }
    }
    // Paths that are not readable regular files give the same empty result as an oversized file.
    EXPECT_FALSE(fw::read_json_file_text(home.path() / "missing.json"));
    // A folder is not a file.
    EXPECT_FALSE(fw::read_json_file_text(home.path()));
}

TEST(StrictJson, ReadsOneValueWithinTheDepth)
{
    // nested(2) is "[[]]", so nested(d) holds exactly d levels; at MAX_JSON_DEPTH it parses, one
    // more is TooDeep.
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
    // A case with no refusal must parse. A case with a refusal must fail, and only then is its
    // kind compared, so a text that is wrongly accepted is not also checked for a refusal kind.
    for (auto const& c : cases) {
        auto read = fw::read_strict_json(c.text);
        EXPECT_EQ(read.json.has_value(), !c.refusal) << c.name;
        if (c.refusal && !read.json) {
            EXPECT_EQ(read.refusal, *c.refusal) << c.name;
        }
    }
    // Repeated keys are listed as paths from the root, in the order the repeat is met: the second
    // "c" comes before the second "a", so /b/c is listed before /a. The last value for a key is
    // kept, so a is 3, not 1.
    auto twice = fw::read_strict_json(R"({"a":1,"b":{"c":1,"c":2},"a":3})");
    ASSERT_TRUE(twice.json);
    EXPECT_EQ(twice.json->duplicate_keys, (std::vector<std::string> { "/b/c", "/a" }));
    EXPECT_EQ(twice.json->value["a"], 3);
}

// The check builds no value, yet must accept exactly what the JSON library's own parser accepts.
TEST(StrictJson, CheckAcceptsWhatTheParserAccepts)
{
    struct Case {
        char const* name;
        std::string text;
        bool valid;
    };
    // Limits the check must share with the parser: a byte order mark is skipped only at the very
    // start. A number that overflows a double is refused, while underflow to zero and integers
    // past 64 bits but within double range pass. DEL may stand raw in a string but bytes below
    // space may not. Surrogate escapes must come as a high then a low pair.
    std::vector<Case> const cases {
        { "scalar", "1", true },
        { "string alone", "\"x\"", true },
        { "literals", "[true,false,null]", true },
        { "white space all round", " \t\r\n{ \"a\" : [ 1 , 2 ] }\n", true },
        { "form feed is no white space", "\f1", false },
        { "only white space", "  ", false },
        { "byte order mark", "\xEF\xBB\xBF{\"a\":1}", true },
        { "byte order mark after space", " \xEF\xBB\xBF{}", false },
        { "half a byte order mark", "\xEF\xBB{}", false },
        { "misspelt literal", "[tru]", false },
        { "capital literal", "True", false },
        { "literal cut short", "nul", false },
        { "negative zero", "-0", true },
        { "leading zero", "01", false },
        { "bare minus", "-", false },
        { "point without digits", "1.", false },
        { "point first", ".5", false },
        { "plus sign", "+1", false },
        { "exponent without digits", "1e", false },
        { "exponent sign without digits", "1e+", false },
        { "exponent forms", "[1E5,1e-5,1.5e+3,-0.0e0]", true },
        { "largest double", "1.7976931348623157e308", true },
        { "past the largest double", "1.8e308", false },
        { "overflowing exponent", "[-1e400]", false },
        { "underflow is zero", "1e-400", true },
        { "integer past 64 bits", "123456789012345678901234567890", true },
        { "integer of 308 digits", "1" + std::string(308, '0'), true },
        { "integer past the largest double", "1" + std::string(309, '0'), false },
        { "long fraction", "0." + std::string(400, '1'), true },
        { "control character in a string", "\"a\x1F\"", false },
        { "delete character in a string", "\"a\x7F\"", true },
        { "escapes", R"("\" \\ \/ \b \f \n \r \t \u00e9 \u00E9")", true },
        { "unknown escape", R"("\a")", false },
        { "short unicode escape", R"("\u12")", false },
        { "unicode escape with a non-hex digit", R"("\u12G4")", false },
        { "surrogate pair", R"("\uD83D\uDE00")", true },
        { "high surrogate alone", R"("\uD83D")", false },
        { "high surrogate before a letter", R"("\uD83Dx")", false },
        { "high surrogate before another character", R"("\uD83D\u0041")", false },
        { "low surrogate alone", R"("\uDE00")", false },
        { "two-byte character", "\"\xC3\xA9\"", true },
        { "three-byte character", "\"\xE2\x82\xAC\"", true },
        { "four-byte character", "\"\xF0\x9F\x98\x80\"", true },
        { "overlong two bytes", "\"\xC0\x80\"", false },
        { "overlong three bytes", "\"\xE0\x80\x80\"", false },
        { "encoded surrogate", "\"\xED\xA0\x80\"", false },
        { "past the last code point", "\"\xF4\x90\x80\x80\"", false },
        { "invalid lead byte", "\"\xF5\x80\x80\x80\"", false },
        { "lone continuation byte", "\"\x80\"", false },
        { "character cut short", "\"\xE2\x82\"", false },
        { "non-ASCII outside a string", "[\xC3\xA9]", false },
        { "missing colon", R"({"a" 1})", false },
        { "key not a string", "{1:2}", false },
        { "trailing comma in an object", R"({"a":1,})", false },
        { "comma first", "[,1]", false },
        { "mismatched brackets", "[1}", false },
        { "unclosed", R"({"a":[1,2])", false },
        { "extra closing", "[1]]", false },
        { "empty containers", R"({"a":{},"b":[],"c":[{}]})", true },
    };
    // The first expectation ties the table itself to the parser, so a wrong "valid" column fails
    // there rather than as a disagreement. No text here is too deep, so any refusal must be
    // Invalid.
    for (auto const& c : cases) {
        EXPECT_EQ(fw::Json::accept(c.text.begin(), c.text.end()), c.valid) << "the parser, " << c.name;
        auto refused = fw::check_strict_json(c.text);
        EXPECT_EQ(!refused, c.valid) << c.name;
        if (refused) {
            EXPECT_EQ(*refused, fw::JsonRefusal::Invalid) << c.name;
        }
    }
}

// Every one-byte change of a few texts: the check and the parser agree on each.
TEST(StrictJson, CheckAgreesWithTheParserOnEveryOneByteChange)
{
    // The seeds mix escapes, nested containers, signed numbers with exponents, a surrogate pair
    // and raw multi-byte UTF-8 behind a byte order mark, so one-byte edits reach many states of
    // the check.
    std::vector<std::string> const seeds {
        R"({"id":"task-1","title":"T\u00e9\n","done":false,"tags":["a","b"],"due":1700000000000,"n":null})",
        R"([-0.5e-3,1E+2,0,{"k":{"l":[true]}},"\uD83D\uDE00"])",
        "\xEF\xBB\xBF[\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\"]",
    };
    // The replacement bytes are structural characters, white space, number and literal letters,
    // escape and hex letters, plus control, DEL and high bytes that start or continue UTF-8
    // sequences; 37 bytes in all.
    std::string const bytes = std::string("{}[]\",:\\/ \t\n-+.eE0159aftnuDd") + "\x01\x7F\x80\xBF\xC3\xED\xEF\xF0\xF4";
    // Only acceptance is compared here. The failure message prints the text escaped, since many
    // edited texts hold unprintable bytes.
    auto agree = [&](std::string const& text) {
        bool accepted = fw::Json::accept(text.begin(), text.end());
        auto refused = fw::check_strict_json(text);
        EXPECT_EQ(!refused, accepted) << testing::PrintToString(text);
    };
    for (auto const& seed : seeds) {
        agree(seed);
        // For each position the byte is deleted, the text is cut there, and each of the 37 bytes
        // is written over it and inserted before it. That is 2 + 2 × 37 = 76 texts per position,
        // plus the seed once.
        for (size_t at = 0; at < seed.size(); ++at) {
            agree(seed.substr(0, at) + seed.substr(at + 1));
            agree(seed.substr(0, at));
            for (char byte : bytes) {
                auto changed = seed;
                changed[at] = byte;
                agree(changed);
                agree(seed.substr(0, at) + byte + seed.substr(at));
            }
        }
    }
}

// Refused texts get the word the whole text earns, wherever the check stopped.
TEST(StrictJson, RefusalsNameTheWholeText)
{
    // MAX_JSON_DEPTH + 1 open brackets, one level past the limit even though none are closed.
    auto deep = std::string(fw::MAX_JSON_DEPTH + 1, '[');
    struct Case {
        char const* name;
        std::string text;
        fw::JsonRefusal refusal;
    };
    std::vector<Case> const cases {
        { "deep, then malformed", deep + "x", fw::JsonRefusal::TooDeep },
        { "malformed, then deep", "[x" + deep, fw::JsonRefusal::TooDeep },
        { "deep, then a NUL", deep + std::string("\0", 1), fw::JsonRefusal::Invalid },
        { "malformed, then a NUL", std::string("[x\0]", 4), fw::JsonRefusal::Invalid },
        { "brackets in a string after a fault", "x\"" + deep + "\"", fw::JsonRefusal::Invalid },
        { "brackets in a string of an unclosed array", "[\"" + deep + "\"", fw::JsonRefusal::Invalid },
    };
    // Each text must be refused, and its kind shows which fault ranks first. Excess depth outranks
    // a syntax fault in either order, a NUL outranks depth, and brackets inside a string never
    // count as nesting, even after a fault or inside an unclosed array.
    for (auto const& c : cases) {
        auto refused = fw::check_strict_json(c.text);
        ASSERT_TRUE(refused) << c.name;
        EXPECT_EQ(*refused, c.refusal) << c.name;
    }
}

// The saved window states go through the same reader: too deep a file restores nothing.
TEST(StrictJson, WindowStatesRefuseDeepFiles)
{
    // The over-deep array sits under an unrelated key, yet the whole file is refused, so even the
    // valid "main" entry is not restored.
    auto deep = R"({"main":{"maximized":true},"x":)" + std::string(fw::MAX_JSON_DEPTH + 1, '[')
        + std::string(fw::MAX_JSON_DEPTH + 1, ']') + "}";
    EXPECT_TRUE(fw::read_window_states(deep).empty());
    // Three levels under the same key are within the depth, so "main" comes back.
    auto fine = fw::read_window_states(R"({"main":{"maximized":true},"x":[[[]]]})");
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_TRUE(fine.at("main").maximized);
}

}
