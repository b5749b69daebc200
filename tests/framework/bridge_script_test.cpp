#include "framework/bridge_script.h"
#include "framework/json.h"
#include "support/node_harness.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fw::Json;

constexpr char const* KEY = "K3y-of-this-run";

// Runs the bridge in node against a stand-in page and host (see the harness), with the page's script
// of the scenario; answers what the harness printed.
Json run_bridge(char const* scenario)
{
    return testing_support::run_node_harness(
        std::filesystem::path(__FILE__).parent_path() / "bridge_script_harness.mjs",
        fw::render_bridge_script("linux", fw::CHANNEL_FETCH_COMMAND, KEY), scenario);
}

Json answer(bool ok, Json value)
{
    return Json::array({ ok, value });
}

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

TEST(BridgeScript, ACallNamedWithALoneSurrogateIsRefusedAlone)
{
    // The page's calls of one turn: page_ready; page_ready with a lone high surrogate after it; a
    // lone low surrogate before it; an unknown command; a name with a whole surrogate pair; raw
    // bytes named with a lone surrogate.
    Json const refused = answer(false, "invalid IPC command");
    struct Case {
        char const* scenario;
        Json answers;
        size_t messages; // that went over the channel
    };
    std::vector<Case> const cases {
        { "surrogates",
            Json::array({ answer(true, nullptr), refused, refused, answer(false, "Command no_such_command not found"),
                answer(false, "Command page_ready\xF0\x9F\x98\x80 not found"), refused }),
            1 },
        // Where the engine does not know String.prototype.isWellFormed.
        { "surrogates-older-engine",
            Json::array({ answer(true, nullptr), refused, refused, answer(false, "Command no_such_command not found"),
                answer(false, "Command page_ready\xF0\x9F\x98\x80 not found"), refused }),
            1 },
        // Without the channel: a promise that rejects, never a throw from invoke itself.
        { "surrogates-over-fetch",
            Json::array(
                { answer(true, nullptr), refused, refused, answer(true, nullptr), answer(true, nullptr), refused }),
            0 },
    };
    for (auto const& c : cases) {
        auto out = run_bridge(c.scenario);
        EXPECT_EQ(out["result"], c.answers) << c.scenario;
        EXPECT_EQ(out["messages"], c.messages) << c.scenario;
    }
    // Only the well-formed calls were sent, each with its name whole.
    auto over_fetch = run_bridge("surrogates-over-fetch");
    Json urls = Json::array();
    for (auto const& request : over_fetch["requests"])
        urls.push_back(request["url"]);
    EXPECT_EQ(urls,
        Json::array({ "ipc://localhost/page_ready", "ipc://localhost/no_such_command",
            "ipc://localhost/page_ready%F0%9F%98%80" }));
}

TEST(BridgeScript, PageScriptsThatReplaceWhatTheBridgeCallsNeverSeeTheKey)
{
    // The page replaces fetch, Function.prototype.call and bind, and puts a setter for the key's
    // header and getters the engine would read while taking a request's options in on
    // Object.prototype; then it calls with raw bytes, with headers of its own, and with JSON.
    for (char const* scenario : { "replaced-fetch", "replaced-fetch-over-fetch" }) {
        auto out = run_bridge(scenario);
        EXPECT_EQ(out["result"]["answers"],
            Json::array({ answer(true, nullptr), answer(true, nullptr), answer(true, nullptr) }))
            << scenario;
        auto seen = out["result"]["seen"].dump();
        EXPECT_EQ(seen.find(KEY), std::string::npos) << scenario << ": " << seen;
        // The host still gets the key with every request.
        size_t over_fetch = std::string_view(scenario).ends_with("-over-fetch") ? 3 : 2;
        ASSERT_EQ(out["requests"].size(), over_fetch) << scenario;
        for (auto const& request : out["requests"])
            EXPECT_EQ(request["key"], KEY) << scenario;
    }
}

}
