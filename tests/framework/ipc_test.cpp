#include "support/host_session.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace {

using testing_support::HostSession;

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
        std::string text = std::string("{\"event\":\"x\",\"payload\":1}") + '\0';
        text += std::string(1000, '[');
        auto answer = session.call_bytes("main", "plugin:event|emit", fw::Bytes(text.begin(), text.end()), json);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.value, "invalid JSON in the IPC body");
        std::string good("{\"event\":\"x\",\"payload\":1}");
        EXPECT_TRUE(session.call_bytes("main", "plugin:event|emit", fw::Bytes(good.begin(), good.end()), json).ok);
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
        for (int reloads = 0; reloads <= 5; ++reloads) {
            if (reloads > 0)
                page->reload();
            auto listened = session.wait(page->listen("deep-link://new-url"));
            ASSERT_TRUE(listened.ok) << listened.value;
            auto before = page->events().size();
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
        page->reload();
        session.app().emit("menubar:hidden", nullptr);
        session.platform().pump();
        ASSERT_EQ(panel->events().size(), 1u);
        EXPECT_EQ(panel->events()[0].event, "menubar:hidden");
    });
}

}
