#pragma once

#include "framework/task_queue.h"

#include <functional>
#include <thread>
#include <vector>

namespace fw {

// Runs asynchronous tasks on a few worker threads. Workers never touch a window: they post
// window work to the main thread.
class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(WorkerPool const&) = delete;
    WorkerPool& operator=(WorkerPool const&) = delete;

    void spawn(std::function<void()> task);

private:
    void work();
    TaskQueue m_tasks;
    std::vector<std::thread> m_threads;
};

}
