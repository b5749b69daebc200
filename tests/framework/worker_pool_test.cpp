/*
 * Exercises fw::WorkerPool through a Gate, whose tasks block under one mutex until released. With
 * the Gate, the tests can count how many tasks run at once, on how many distinct threads, and how
 * many finish. Each pool is destroyed at the end of its scope. The checks rely on that destruction
 * running every queued task, including one spawned while the pool is ending.
 */
#include "framework/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

namespace {

using fw::WorkerPool;
using namespace std::chrono_literals;

// Counts the tasks that run at once; each waits until released.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    unsigned running { 0 };
    // The highest value running has reached.
    unsigned most { 0 };
    unsigned done { 0 };
    bool open { false };
    // Distinct ids of the threads that ran pass.
    std::set<std::thread::id> threads;

    void pass()
    {
        std::unique_lock guard(lock);
        ++running;
        most = std::max(most, running);
        threads.insert(std::this_thread::get_id());
        // Notifies before blocking, so a caller of wait sees running rise while the task is still
        // held.
        changed.notify_all();
        changed.wait(guard, [this] { return open; });
        --running;
        ++done;
        changed.notify_all();
    }

    // Waits until the condition holds; false when it still does not after a long while.
    template <typename Condition> bool wait(Condition condition)
    {
        std::unique_lock guard(lock);
        // wait_for with a predicate returns the predicate's last value, so false means the
        // 30-second limit passed with the condition still false.
        return changed.wait_for(guard, 30s, [&] { return condition(*this); });
    }

    void release()
    {
        std::lock_guard guard(lock);
        open = true;
        changed.notify_all();
    }
};

TEST(WorkerPool, RunsAsManyTasksAtOnceAsItHasWorkersAndNoMore)
{
    for (unsigned workers : { 1u, 4u }) {
        Gate gate;
        {
            WorkerPool pool(workers);
            // Three times as many tasks as workers, so most must queue; for example, 4 workers get
            // 12 tasks.
            for (unsigned i = 0; i < 3 * workers; ++i)
                pool.spawn([&gate] { gate.pass(); });
            // Every worker is held in the gate at this point, and the remaining tasks wait in the
            // queue.
            EXPECT_TRUE(gate.wait([&](Gate& g) { return g.running == workers; })) << workers;
            gate.release();
            EXPECT_TRUE(gate.wait([&](Gate& g) { return g.done == 3 * workers; })) << workers;
        }
        // Read after the pool's scope has ended, so no task can still change these counts.
        EXPECT_EQ(gate.most, workers);
        EXPECT_EQ(gate.threads.size(), workers);
    }
}

TEST(WorkerPool, TasksOneAfterAnotherShareOneWorker)
{
    Gate gate;
    // Opened before any task starts, so pass returns at once.
    gate.open = true;
    WorkerPool pool(4);
    for (unsigned i = 1; i <= 5; ++i) {
        pool.spawn([&gate] { gate.pass(); });
        ASSERT_TRUE(gate.wait([&](Gate& g) { return g.done == i; })) << i;
        // The worker is back waiting once it has counted itself done and left the gate.
        std::this_thread::sleep_for(50ms);
    }
    // All five tasks ran on a single thread.
    EXPECT_EQ(gate.threads.size(), 1u);
}

TEST(WorkerPool, EndingRunsWhatIsQueuedAndWhatItSpawns)
{
    // Atomic because two workers increment it at once.
    std::atomic<int> ran { 0 };
    {
        WorkerPool pool(2);
        for (int i = 0; i < 20; ++i)
            pool.spawn([&pool, &ran, i] {
                // Task 19 spawns one more task, which may happen while the pool is already ending;
                // 20 tasks plus that one make 21.
                if (i == 19)
                    pool.spawn([&ran] { ++ran; });
                ++ran;
            });
    }
    EXPECT_EQ(ran, 21);
}

}
