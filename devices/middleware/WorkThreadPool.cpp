/*
 * Runs queued entries on worker threads that reach the queue, lock and counters through a shared
 * state object, not through the pool. push() adds an entry and wakes one worker; a stop sets a
 * flag that is not reset, wakes all of them and waits for the running count to reach 0. An entry
 * ends either in its own function or, if it never ran, in the drop function.
 */
#include "WorkThreadPool.h"

#include <QDebug>

#include <chrono>

namespace {
constexpr int kDefaultThreads = 4;
}

WorkThreadPool::WorkThreadPool(int threads, Function drop) : m_state(std::make_shared<State>(drop))
{
    const int count = threads > 0 ? threads : kDefaultThreads;
    // Set before the first thread starts, so a worker's decrement finds the full count.
    m_state->running = count;
    for (int index = 0; index < count; ++index)
        m_workers.emplace_back(&WorkThreadPool::work, m_state, index);
}

WorkThreadPool::~WorkThreadPool()
{
    stop();
    std::deque<Entry> left;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        left.swap(m_state->queue);
    }
    for (const Entry& entry : left)
        m_state->drop(entry.argument);
}

void WorkThreadPool::push(Function function, void* argument)
{
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->queue.push_back(Entry{function, argument});
    }
    m_state->wake.notify_one();
}

unsigned WorkThreadPool::size()
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return static_cast<unsigned>(m_state->queue.size());
}

void WorkThreadPool::stop()
{
    stopWithin(-1);
}

bool WorkThreadPool::stop(int timeoutMs)
{
    // A negative value means no limit in stopWithin(), so it is raised to 0, which checks without
    // waiting.
    return stopWithin(qMax(0, timeoutMs));
}

bool WorkThreadPool::stopWithin(int timeoutMs)
{
    bool ended = true;
    std::deque<Entry> givenUp;
    {
        std::unique_lock<std::mutex> lock(m_state->mutex);
        m_state->stopping = true;
        m_state->wake.notify_all();
        const auto allEnded = [this] { return m_state->running == 0; };
        // Workers given up on before are not waited for again.
        if (m_workers.empty())
            ended = allEnded();
        else if (timeoutMs < 0)
            m_state->ended.wait(lock, allEnded);
        else
            ended = m_state->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), allEnded);
        // Taken under the lock, so a busy worker finds the queue empty when it returns and ends;
        // dropped after unlocking, so the drop function does not hold up the others.
        if (!ended)
            givenUp.swap(m_state->queue);
    }
    for (const Entry& entry : givenUp)
        m_state->drop(entry.argument);
    // A busy worker keeps the shared state alive until it ends.
    for (std::thread& worker : m_workers) {
        if (ended)
            worker.join();
        else
            worker.detach();
    }
    m_workers.clear();
    return ended;
}

void WorkThreadPool::work(const std::shared_ptr<State>& state, int index)
{
    std::unique_lock<std::mutex> lock(state->mutex);
    for (;;) {
        // Queued entries win over the stop, so a stop never loses work.
        state->wake.wait(lock, [&state] { return !state->queue.empty() || state->stopping; });
        if (state->queue.empty())
            break;
        const Entry entry = state->queue.front();
        state->queue.pop_front();
        // The entry was copied out, so the lock can be free while it runs and other workers and
        // push() go on.
        lock.unlock();
        qDebug("thread flag = %d", index);
        entry.function(entry.argument);
        lock.lock();
    }
    --state->running;
    state->ended.notify_all();
}
