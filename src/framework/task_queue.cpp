/*
 * Guards a deque of closures with one mutex and wakes takers through one condition variable; close
 * sets a flag that lets take return empty once the deque has drained.
 */
#include "framework/task_queue.h"

namespace fw {

void TaskQueue::push(Task task)
{
    {
        std::lock_guard guard(m_lock);
        m_tasks.push_back(std::move(task));
    }
    // Notified after the lock is released, so the woken taker need not then wait for it.
    m_wake.notify_one();
}

std::optional<TaskQueue::Task> TaskQueue::take()
{
    std::unique_lock guard(m_lock);
    m_wake.wait(guard, [this] { return m_closed || !m_tasks.empty(); });
    // Reached with tasks still queued after close: those are handed out first.
    if (m_tasks.empty())
        return std::nullopt;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return task;
}

std::optional<TaskQueue::Task> TaskQueue::try_take()
{
    std::lock_guard guard(m_lock);
    if (m_tasks.empty())
        return std::nullopt;
    auto task = std::move(m_tasks.front());
    m_tasks.pop_front();
    return task;
}

bool TaskQueue::wait_for(std::chrono::milliseconds time)
{
    std::unique_lock guard(m_lock);
    // Only a queued task ends the wait early; close does not count.
    return m_wake.wait_for(guard, time, [this] { return !m_tasks.empty(); });
}

void TaskQueue::close()
{
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
    }
    m_wake.notify_all();
}

}
