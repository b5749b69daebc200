/*
 * Checks fw::run_thread, which runs a body on a new thread with a given stack size, name and end
 * mode. Each body reports what it sees of its own thread through look_at_this_thread and sends it
 * back by promise. A joined run has finished by the time run_thread returns. A detached run frees
 * its captured state when it ends. A thread that cannot be made yields an error, and its body is
 * freed without running.
 */
#include "framework/thread.h"

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

// What a body saw of the thread it ran on: its id, its stack size in bytes and its name.
struct Seen {
    std::thread::id id;
    size_t stack = 0;
    std::string name;
};

// Uses the GNU-specific pthread calls on the calling thread. The name buffer starts zeroed, so a
// name that fills nothing still reads as an empty string.
Seen look_at_this_thread()
{
    Seen seen;
    seen.id = std::this_thread::get_id();
    pthread_attr_t attr;
    pthread_getattr_np(pthread_self(), &attr);
    pthread_attr_getstacksize(&attr, &seen.stack);
    pthread_attr_destroy(&attr);
    char buffer[32] {};
    pthread_getname_np(pthread_self(), buffer, sizeof buffer);
    seen.name = buffer;
    return seen;
}

}

TEST(Thread, RunsTheBodyOnAThreadOfItsOwnWithTheStackAndName)
{
    constexpr size_t stack = 3 * 1024 * 1024;
    for (auto end : { fw::ThreadEnd::Joined, fw::ThreadEnd::Detached }) {
        SCOPED_TRACE(end == fw::ThreadEnd::Joined ? "joined" : "detached");
        std::promise<Seen> seen;
        auto started = fw::run_thread(stack, "worker-x", end, [&seen] { seen.set_value(look_at_this_thread()); });
        ASSERT_TRUE(started) << started.error();
        auto result = seen.get_future();
        if (end == fw::ThreadEnd::Joined) {
            // A joined body has already run when run_thread returns, so the promise is ready
            // without waiting.
            EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::ready);
        }
        auto got = result.get();
        EXPECT_NE(got.id, std::this_thread::get_id());
        // The stack may be rounded up, so a range is checked rather than equality.
        EXPECT_GE(got.stack, stack);
        EXPECT_LT(got.stack, 2 * stack);
        EXPECT_EQ(got.name, "worker-x");
    }
}

TEST(Thread, DetachedThreadFreesItsBodyWhenItEnds)
{
    auto held = std::make_shared<int>(0);
    std::weak_ptr<int> watch = held;
    std::promise<void> ran;
    auto started
        = fw::run_thread(256 * 1024, "", fw::ThreadEnd::Detached, [held = std::move(held), &ran] { ran.set_value(); });
    ASSERT_TRUE(started) << started.error();
    ran.get_future().wait();
    // The captures may be freed just after set_value returns, on the other thread, so the test
    // polls for up to 1000 × 5 ms, about five seconds.
    for (int i = 0; i < 1000 && !watch.expired(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(watch.expired());
}

TEST(Thread, AThreadThatCannotBeMadeIsAnErrorAndTheBodyNeverRuns)
{
    for (auto end : { fw::ThreadEnd::Joined, fw::ThreadEnd::Detached }) {
        auto held = std::make_shared<int>(0);
        std::weak_ptr<int> watch = held;
        bool ran = false;
        // No thread can get a 2^62-byte stack, so creation fails. The body's capture must still be
        // freed and the body never run, for both end modes.
        auto started = fw::run_thread(size_t(1) << 62, "huge", end, [held = std::move(held), &ran] { ran = true; });
        ASSERT_FALSE(started);
        EXPECT_FALSE(started.error().empty());
        EXPECT_FALSE(ran);
        EXPECT_TRUE(watch.expired());
    }
}
