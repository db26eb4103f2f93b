#include "WorkThreadPool.h"

#include <QDebug>

namespace {
constexpr int kDefaultThreads = 4;
}

WorkThreadPool::WorkThreadPool(int threads, Function drop) : m_drop(drop)
{
    const int count = threads > 0 ? threads : kDefaultThreads;
    for (int index = 0; index < count; ++index)
        m_workers.emplace_back(&WorkThreadPool::work, this, index);
}

WorkThreadPool::~WorkThreadPool()
{
    stop();
    for (const Entry& entry : m_queue)
        m_drop(entry.argument);
}

void WorkThreadPool::push(Function function, void* argument)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.push_back(Entry{function, argument});
    }
    m_wake.notify_one();
}

unsigned WorkThreadPool::size()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<unsigned>(m_queue.size());
}

void WorkThreadPool::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& worker : m_workers) {
        if (worker.joinable())
            worker.join();
    }
}

void WorkThreadPool::work(int index)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // Queued entries win over the stop, so a stop never loses work.
        m_wake.wait(lock, [this] { return !m_queue.empty() || m_stopping; });
        if (m_queue.empty())
            return;
        const Entry entry = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        qDebug("thread flag = %d", index);
        entry.function(entry.argument);
        lock.lock();
    }
}
