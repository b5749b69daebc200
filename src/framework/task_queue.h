#pragma once

// A thread-safe queue of closures: any thread pushes, the threads that own the queue take and run.
// Used by the worker pool and by the headless backend's event loop.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

namespace fw {

class TaskQueue {
public:
    using Task = std::function<void()>;

    void push(Task task);
    // Waits for a task; nothing once the queue is closed and empty.
    std::optional<Task> take();
    // A task when one is queued, without waiting.
    std::optional<Task> try_take();
    // Waits up to the given time for a task to be queued; true when one is.
    bool wait_for(std::chrono::milliseconds time);
    // Wakes every take(); what is queued is still handed out.
    void close();

private:
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_closed { false };
};

}
