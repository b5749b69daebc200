/*
 * Starts worker threads lazily up to a limit, counting waiting workers and untaken tasks under one
 * mutex. Workers take from a shared TaskQueue and end once it is closed and empty.
 */
#include "framework/worker_pool.h"

namespace fw {

// A limit of zero is raised to one, so there is a worker to run tasks.
WorkerPool::WorkerPool(unsigned threads)
    : m_limit(threads > 0 ? threads : 1)
{
}

WorkerPool::~WorkerPool()
{
    m_tasks.close();
    // What is queued still runs; a task may spawn another, which may start a worker meanwhile.
    for (;;) {
        std::vector<std::thread> threads;
        {
            std::lock_guard guard(m_lock);
            threads.swap(m_threads);
        }
        if (threads.empty())
            break;
        for (auto& thread : threads)
            thread.join();
    }
}

void WorkerPool::spawn(std::function<void()> task)
{
    {
        std::lock_guard guard(m_lock);
        ++m_queued;
        // With one idle worker, the first spawn starts no thread, but a second spawn before either
        // task is taken starts one. The new worker counts as waiting at once, before its thread
        // runs.
        if (m_queued > m_waiting && m_started < m_limit) {
            ++m_started;
            ++m_waiting;
            m_threads.emplace_back([this] { work(); });
        }
    }
    m_tasks.push(std::move(task));
}

void WorkerPool::work()
{
    for (;;) {
        auto task = m_tasks.take();
        {
            std::lock_guard guard(m_lock);
            --m_waiting;
            // An empty take means the queue is closed and drained, so no task is counted off.
            if (task)
                --m_queued;
        }
        if (!task)
            return;
        (*task)();
        std::lock_guard guard(m_lock);
        ++m_waiting;
    }
}

}
