// Commands as rows: each form answers once, on its thread, and only exact names match.

#include "framework/app.h"
#include "framework/command_table.h"
#include "framework/component.h"
#include "platform/headless/headless.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

namespace {

// One reply as seen by the reply callback: the outcome, the value and the thread it ran on.
struct Answered {
    bool ok { false };
    fw::Json value;
    std::thread::id thread;
};

// Every handler writes its thread here; the tests clear it before each call and then compare it
// with the main thread to tell whether a worker ran the handler.
std::thread::id g_handler_thread;

fw::Result<fw::Json> echo(fw::App&, fw::Invocation& invocation)
{
    g_handler_thread = std::this_thread::get_id();
    // Answers with the payload's JSON, so the test can check the value round-trips; it relies on a
    // payload being set.
    return *invocation.json();
}

fw::Result<fw::Json> refuse(fw::App&, fw::Invocation&)
{
    g_handler_thread = std::this_thread::get_id();
    return fw::error("refused here");
}

void reply_later(fw::App& app, fw::Invocation& invocation)
{
    g_handler_thread = std::this_thread::get_id();
    // Moves the invocation into shared ownership so the posted task can hold it past this return
    // and resolve it later from the main loop.
    auto call = std::make_shared<fw::Invocation>(std::move(invocation));
    app.post([call] { call->reply.resolve("later"); });
}

// The forms differ in two ways. answered turns the handler's return into the reply, while replied
// leaves the reply to the handler. The _on_worker forms run the handler off the main thread.
constexpr fw::Command TABLE[] = {
    fw::answered("echo", echo),
    fw::answered_on_worker("echo_on_worker", echo),
    fw::answered("refuse", refuse),
    fw::replied("reply_later", reply_later),
    fw::replied_on_worker("reply_later_on_worker", reply_later),
};

TEST(CommandTable, EachFormAnswersOnceOnItsThread)
{
    struct Case {
        char const* command;
        bool ok;
        fw::Json value;
        bool on_worker;
    };
    std::vector<Case> const cases {
        { "echo", true, { { "a", 1 } }, false },
        { "echo_on_worker", true, { { "a", 1 } }, true },
        { "refuse", false, "refused here", false },
        { "reply_later", true, "later", false },
        { "reply_later_on_worker", true, "later", true },
    };
    testing_support::TempHome home;
    // The raw pointer is taken before ownership moves into the builder, so the script can still be
    // set on the backend.
    auto platform = std::make_unique<headless::Platform>();
    auto* backend = platform.get();
    fw::Builder builder(std::move(platform));
    fw::AppContext context;
    context.config.identifier = "app.lumivane.test";
    auto app = builder.build(std::move(context));
    ASSERT_TRUE(app.has_value()) << app.error();
    // The script runs on the loop's thread once the app runs, so the thread id taken first is the
    // main thread.
    backend->set_script([&](headless::Platform& hp) {
        auto main_thread = std::this_thread::get_id();
        for (auto const& c : cases) {
            // Shared, because the reply callback may run later on another thread and must keep the
            // list alive.
            auto answers = std::make_shared<std::vector<Answered>>();
            fw::Invocation invocation;
            invocation.command = c.command;
            invocation.payload = fw::Json { { "a", 1 } };
            invocation.reply = fw::Reply([answers](bool ok, fw::Json value) {
                answers->push_back({ ok, std::move(value), std::this_thread::get_id() });
            });
            g_handler_thread = {};
            // A true return means the name matched a row; the reply comes separately.
            ASSERT_TRUE(fw::run_command(TABLE, **app, c.command, invocation)) << c.command;
            // Replies made on workers or posted back arrive only as the loop turns.
            hp.pump_until([&] { return !answers->empty(); });
            // Exactly one answer, whichever form the row has.
            ASSERT_EQ(answers->size(), 1u) << c.command;
            EXPECT_EQ((*answers)[0].ok, c.ok) << c.command;
            EXPECT_EQ((*answers)[0].value, c.value) << c.command;
            EXPECT_EQ(g_handler_thread != main_thread, c.on_worker) << c.command;
        }
        // Ends the run once all cases are checked, so run() below returns.
        hp.exit(0);
    });
    (*app)->run();
}

// Rows that name member functions run on the component that was asked, registered or not.
class Probe final : public fw::Component {
public:
    explicit Probe(std::string id)
        : m_id(std::move(id))
    {
    }
    std::string_view name() const override { return "probe"; }
    fw::CommandTable commands() const override
    {
        // Each row names a member function; it runs on the component passed to handle, not on any
        // component the builder holds.
        static constexpr fw::Command COMMANDS[] = {
            fw::answered<&Probe::who>("who"),
            fw::answered_on_worker<&Probe::who>("who_on_worker"),
            fw::replied<&Probe::who_later>("who_later"),
            fw::replied_on_worker<&Probe::who_later>("who_later_on_worker"),
        };
        return COMMANDS;
    }

private:
    fw::Result<fw::Json> who(fw::App&, fw::Invocation&) const
    {
        g_handler_thread = std::this_thread::get_id();
        return m_id;
    }
    void who_later(fw::App& app, fw::Invocation& invocation)
    {
        g_handler_thread = std::this_thread::get_id();
        auto call = std::make_shared<fw::Invocation>(std::move(invocation));
        app.post([call, id = m_id] { call->reply.resolve(id); });
    }

    std::string m_id;
};

TEST(CommandTable, MemberRowsRunOnTheComponentAsked)
{
    testing_support::TempHome home;
    auto platform = std::make_unique<headless::Platform>();
    auto* backend = platform.get();
    fw::Builder builder(std::move(platform));
    builder.component(std::make_unique<Probe>("registered"));
    auto app = builder.build(fw::AppContext {});
    ASSERT_TRUE(app.has_value()) << app.error();
    // Never registered, and its id differs from the registered probe's, so an answer of "other"
    // proves the rows ran on this object.
    Probe other("other");
    backend->set_script([&](headless::Platform& hp) {
        auto main_thread = std::this_thread::get_id();
        for (auto [command, on_worker] : { std::pair { "who", false }, { "who_on_worker", true },
                 { "who_later", false }, { "who_later_on_worker", true } }) {
            auto answers = std::make_shared<std::vector<Answered>>();
            fw::Invocation invocation;
            // No payload is set, because who reads only the component's id.
            invocation.reply = fw::Reply([answers](bool ok, fw::Json value) {
                answers->push_back({ ok, std::move(value), std::this_thread::get_id() });
            });
            g_handler_thread = {};
            ASSERT_TRUE(other.handle(**app, command, invocation)) << command;
            hp.pump_until([&] { return !answers->empty(); });
            ASSERT_EQ(answers->size(), 1u) << command;
            EXPECT_TRUE((*answers)[0].ok) << command;
            EXPECT_EQ((*answers)[0].value, "other") << command;
            EXPECT_EQ(g_handler_thread != main_thread, on_worker) << command;
        }
        hp.exit(0);
    });
    (*app)->run();
}

TEST(CommandTable, OnlyExactNamesMatch)
{
    testing_support::TempHome home;
    auto platform = std::make_unique<headless::Platform>();
    fw::Builder builder(std::move(platform));
    auto app = builder.build(fw::AppContext {});
    ASSERT_TRUE(app.has_value()) << app.error();
    using namespace std::string_view_literals;
    // Near misses: a prefix, a trailing space, other case, an embedded NUL, the empty name and a
    // prefixed form. The size is printed because a NUL does not show in a message.
    for (auto name : { "ech"sv, "echo "sv, "Echo"sv, "echo\0"sv, ""sv, "plugin:x|echo"sv }) {
        fw::Invocation invocation;
        invocation.payload = fw::Json::object();
        invocation.reply = fw::Reply([](bool, fw::Json) {});
        EXPECT_FALSE(fw::run_command(TABLE, **app, name, invocation)) << name.size();
        // A name that matches no row leaves the reply untouched.
        EXPECT_FALSE(invocation.reply.answered()) << name.size();
    }
    // The unknown-name answer is the caller's: the invocation is left unanswered.
    fw::Invocation invocation;
    invocation.reply = fw::Reply([](bool, fw::Json) {});
    // An empty table matches nothing, not even a name found in TABLE.
    EXPECT_FALSE(fw::run_command({}, **app, "echo", invocation));
    EXPECT_FALSE(invocation.reply.answered());
}

TEST(CommandTable, UnsupportedNamesAreRefusedWithTheComponentsName)
{
    constexpr std::string_view names[] = { "cancel", "batch" };
    fw::Json refused;
    fw::Invocation invocation;
    invocation.reply = fw::Reply([&](bool ok, fw::Json value) {
        EXPECT_FALSE(ok);
        refused = std::move(value);
    });
    // A listed name is answered with an error built from the component and command names, and the
    // call returns true.
    EXPECT_TRUE(fw::refuse_unsupported(names, "notification", "batch", invocation));
    EXPECT_EQ(refused, "notification batch is not supported by this host");

    fw::Invocation other;
    other.reply = fw::Reply([](bool, fw::Json) {});
    // An unlisted name returns false and leaves the invocation for the caller to answer.
    EXPECT_FALSE(fw::refuse_unsupported(names, "notification", "notify", other));
    EXPECT_FALSE(other.reply.answered());
}

}
