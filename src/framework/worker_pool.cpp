#include "framework/worker_pool.h"

namespace fw {

WorkerPool::WorkerPool(unsigned threads)
{
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool()
{
    m_tasks.close();
    for (auto& thread : m_threads)
        thread.join();
}

void WorkerPool::spawn(std::function<void()> task)
{
    m_tasks.push(std::move(task));
}

void WorkerPool::work()
{
    while (auto task = m_tasks.take())
        (*task)();
}

}
