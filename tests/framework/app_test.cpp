#include "support/host_session.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace {

using testing_support::HostSession;

// A task on the worker pool that needs the main thread once the loop has ended must not keep the
// program from ending: the App waits for its workers when it goes away.
TEST(App, WorkersNeedingTheEndedLoopLetTheProgramEnd)
{
    testing_support::TempHome home;
    bool ran_late = false;
    {
        HostSession session;
        session.run([&] {
            // A page call that does its window work from a worker, left in flight as the loop ends.
            session.platform().page("main")->invoke("set_menu_bar",
                { { "on", true }, { "labels", { { "open", "Open" }, { "quit", "Quit" }, { "tooltip", "Today" } } } });
        });
        std::promise<void> returned;
        session.app().spawn([&] {
            session.app().run_on_main([&] { ran_late = true; });
            returned.set_value();
        });
        returned.get_future().wait();
    }
    // No loop was left to run it.
    EXPECT_FALSE(ran_late);
}

// Before and while the loop runs, a worker's main-thread work is done and waited for.
TEST(App, WorkersReachTheMainThreadWhileTheLoopRuns)
{
    testing_support::TempHome home;
    HostSession session;
    std::thread::id ran_on;
    std::atomic<bool> returned { false };
    session.app().spawn([&] {
        session.app().run_on_main([&] { ran_on = std::this_thread::get_id(); });
        returned = true;
    });
    session.run([&] { session.platform().pump_until([&] { return returned.load(); }); });
    EXPECT_TRUE(returned);
    EXPECT_EQ(ran_on, std::this_thread::get_id());
}

}
