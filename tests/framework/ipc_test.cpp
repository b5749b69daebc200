/*
 * Drives a host through HostSession to check how page IPC bodies are read and how event listeners
 * follow page reloads. Each test has its own temporary home and works inside session.run, sending
 * raw bytes with call_bytes and reading ok and the answer text. The IPC tests require bodies that
 * nest too deep, contain a NUL or are invalid JSON to be refused before any command runs. They
 * also check the values and errors a command gets when it reads its arguments. The events test
 * reloads a page repeatedly and checks that each emit reaches it once.
 */
#include "support/host_session.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

using testing_support::HostSession;

// Head, then depth opening and depth closing brackets, then tail: valid JSON at any depth, so only
// a nesting limit can refuse it.
fw::Bytes nested(std::string const& head, size_t depth, std::string const& tail)
{
    std::string text = head + std::string(depth, '[') + std::string(depth, ']') + tail;
    return fw::Bytes(text.begin(), text.end());
}

// A page's body is only JSON text: however deep it nests, the host answers and keeps running.
TEST(Ipc, DeeplyNestedBodiesAreRefusedWithoutHarm)
{
    testing_support::TempHome home;
    HostSession session;
    session.run([&] {
        headless::CallOptions json { .content_type = std::string("application/json") };
        struct Case {
            char const* command;
            std::string head;
            std::string tail;
        };
        for (auto const& c : std::vector<Case> {
                 { "plugin:event|emit", R"({"event":"x","payload":)", "}" },
                 { "plugin:event|emit_to", R"({"event":"x","target":"main","payload":)", "}" },
                 { "plugin:dialog|open", R"({"options":)", "}" },
                 { "page_ready", "", "" },
             }) {
            // At a million levels each command, page_ready included, must still answer with the
            // depth error and leave the host running.
            auto answer = session.call_bytes("main", c.command, nested(c.head, 1'000'000, c.tail), json);
            EXPECT_FALSE(answer.ok) << c.command;
            EXPECT_EQ(answer.value, "IPC body nested too deeply") << c.command;
        }
        // Within the bound the same calls work.
        auto shallow
            = session.call_bytes("main", "plugin:event|emit", nested(R"({"event":"x","payload":)", 100, "}"), json);
        EXPECT_TRUE(shallow.ok) << shallow.value;
    });
}

// A page call is read whole: a NUL byte does not cut it short before the host looks at it.
TEST(Ipc, BodiesWithANulByteAreRefused)
{
    testing_support::TempHome home;
    HostSession session;
    session.run([&] {
        headless::CallOptions json { .content_type = std::string("application/json") };
        // The text is valid JSON up to the NUL, so a reader that stopped there would accept it.
        // The NUL must instead make the whole body invalid, and this comes before any depth check
        // on the 1000 brackets after it.
        std::string text = std::string("{\"event\":\"x\",\"payload\":1}") + '\0';
        text += std::string(1000, '[');
        auto answer = session.call_bytes("main", "plugin:event|emit", fw::Bytes(text.begin(), text.end()), json);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "invalid JSON in the IPC body");
        std::string good("{\"event\":\"x\",\"payload\":1}");
        // The same object with nothing after it goes through.
        EXPECT_TRUE(session.call_bytes("main", "plugin:event|emit", fw::Bytes(good.begin(), good.end()), json).ok);
    });
}

// A body is checked whole before any command runs, also for commands that never read it; a command
// that reads its arguments gets the values and errors the strict reader gives.
TEST(Ipc, BodiesAreCheckedBeforeDispatchAndReadWhenUsed)
{
    testing_support::TempHome home;
    HostSession session;
    session.run([&] {
        headless::CallOptions json { .content_type = std::string("application/json") };
        auto call = [&](std::string const& command, std::string const& text) {
            return session.call_bytes("main", command, fw::Bytes(text.begin(), text.end()), json);
        };
        struct Refused {
            char const* name;
            std::string text;
            char const* error;
        };
        // Each bad body goes both to page_ready, which takes no arguments, and to emit, and must
        // give the same error there. In the last case an invalid token comes before 200 brackets,
        // and the depth error still wins.
        for (auto const& c : std::vector<Refused> {
                 { "cut short", R"({"a":)", "invalid JSON in the IPC body" },
                 { "two values", "{}{}", "invalid JSON in the IPC body" },
                 { "number past the largest double", R"({"a":1e400})", "invalid JSON in the IPC body" },
                 { "low surrogate alone", R"({"a":"\uDC00"})", "invalid JSON in the IPC body" },
                 { "overlong UTF-8", "{\"a\":\"\xC0\x80\"}", "invalid JSON in the IPC body" },
                 { "deep after a fault", "{\"a\":x" + std::string(200, '['), "IPC body nested too deeply" },
             }) {
            for (auto const* command : { "page_ready", "plugin:event|emit" }) {
                auto answer = call(command, c.text);
                EXPECT_FALSE(answer.ok) << c.name << ", " << command;
                EXPECT_EQ(answer.value, c.error) << c.name << ", " << command;
            }
        }
        // Nothing read, nothing built: a command without arguments takes any valid body.
        EXPECT_TRUE(call("page_ready", R"({"tasks":[{"id":"a","id":"b"}],"n":-0.5e-3})").ok);

        auto* page = session.platform().page("main");
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(session.wait(page->listen("x")).ok);
        struct Read {
            char const* name;
            std::string text;
            fw::Json payload;
        };
        // A repeated key keeps its last value, and a surrogate pair becomes its four UTF-8 bytes.
        // 2^64 - 1 stays an integer while 2^64 becomes a double. 1e-400 underflows to 0, where
        // 1e400 was refused, and a leading byte order mark is skipped.
        for (auto const& c : std::vector<Read> {
                 { "the last of a key given twice", R"({"event":"x","payload":{"a":1,"a":2}})", { { "a", 2 } } },
                 { "surrogate pair", R"({"event":"x","payload":"\uD83D\uDE00"})", "\xF0\x9F\x98\x80" },
                 { "largest unsigned integer", R"({"event":"x","payload":18446744073709551615})",
                     18446744073709551615ULL },
                 { "integer past 64 bits", R"({"event":"x","payload":18446744073709551616})", 18446744073709551616.0 },
                 { "underflow", R"({"event":"x","payload":[-1.5e-3,1e-400]})", fw::Json::array({ -0.0015, 0.0 }) },
                 { "byte order mark", "\xEF\xBB\xBF{\"event\":\"x\",\"payload\":null}", nullptr },
             }) {
            auto before = page->events().size();
            auto answer = call("plugin:event|emit", c.text);
            ASSERT_TRUE(answer.ok) << c.name << ": " << answer.value;
            // pump delivers the emitted event, after which exactly one new event must be on the
            // page.
            session.platform().pump();
            ASSERT_EQ(page->events().size(), before + 1) << c.name;
            EXPECT_EQ(page->events().back().payload, c.payload) << c.name;
        }
        // With event given twice the last, empty value is read, so it counts as missing.
        for (auto const& [text, error] : std::vector<std::pair<std::string, std::string>> {
                 { "[1]", "invalid args for command `emit`: expected an object" },
                 { R"({"event":5})", "invalid args `event` for command `emit`: missing event name" },
                 { R"({"event":"a","event":""})", "invalid args `event` for command `emit`: missing event name" },
             }) {
            auto answer = call("plugin:event|emit", text);
            EXPECT_FALSE(answer.ok) << text;
            EXPECT_EQ(answer.value, error) << text;
        }
    });
}

// Callback ids start at 1 in every page: a listener of a page that was replaced must not reach
// the callback of the same id in the page that replaced it.
TEST(Events, AReloadDropsTheListenersOfThePageBefore)
{
    testing_support::TempHome home;
    HostSession session;
    session.run([&] {
        auto* page = session.platform().page("main");
        ASSERT_NE(page, nullptr);
        // Each round listens again on the fresh page. A listener kept from the old page would
        // share the new one's callback id and double the delivery, so exactly one new event is
        // required.
        for (int reloads = 0; reloads <= 5; ++reloads) {
            if (reloads > 0)
                page->reload();
            auto listened = session.wait(page->listen("deep-link://new-url"));
            ASSERT_TRUE(listened.ok) << listened.value;
            auto before = page->events().size();
            // The code changes every round, so an event from an earlier round cannot pass as this
            // one's.
            session.app().emit(
                "deep-link://new-url", fw::Json::array({ "lumivane://auth?code=" + std::to_string(reloads) }));
            session.platform().pump();
            ASSERT_EQ(page->events().size(), before + 1) << "after " << reloads << " reloads";
            EXPECT_EQ(page->events().back().payload[0], "lumivane://auth?code=" + std::to_string(reloads));
        }
        // Another window's listeners stay when one page is replaced.
        session.open_panel();
        auto* panel = session.platform().page("panel");
        ASSERT_TRUE(session.wait(panel->listen("menubar:hidden")).ok);
        // Reloading main must leave the panel's listener in place, so the panel gets exactly one
        // event.
        page->reload();
        session.app().emit("menubar:hidden", nullptr);
        session.platform().pump();
        ASSERT_EQ(panel->events().size(), 1u);
        EXPECT_EQ(panel->events()[0].event, "menubar:hidden");
    });
}

}
