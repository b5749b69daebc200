#pragma once

#include "framework/task_queue.h"

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace fw {

// Runs asynchronous tasks on a few worker threads. Workers never touch a window: they post
// window work to the main thread. A worker starts only when a task finds none waiting, so a
// run that does little in the background keeps few threads (each with its stack and heap arena).
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void spawn(std::function<void()> task);

private:
    void work();
    unsigned const m_limit;
    TaskQueue m_tasks;
    std::mutex m_lock;
    std::vector<std::thread> m_threads;
    unsigned m_started { 0 };
    // Workers waiting for a task, and tasks queued that no worker has taken yet.
    unsigned m_waiting { 0 };
    unsigned m_queued { 0 };
};

}
