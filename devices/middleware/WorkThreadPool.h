#pragma once

#include "BridgemodGlobal.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads running queued entries (function, argument) in queue order.
// Stopping lets the workers run every entry still queued, then ends them; an entry that
// arrives too late to run is handed to the drop function, which frees its argument.
class BRIDGEMOD_EXPORT WorkThreadPool
{
public:
    using Function = void (*)(void* argument);

    // 0 or fewer threads means 4.
    WorkThreadPool(int threads, Function drop);
    ~WorkThreadPool();
    WorkThreadPool(const WorkThreadPool&) = delete;
    WorkThreadPool& operator=(const WorkThreadPool&) = delete;

    void push(Function function, void* argument);
    // Entries waiting to run.
    unsigned size();
    // Runs what is queued, ends the workers and waits for them.
    void stop();

private:
    struct Entry
    {
        Function function;
        void* argument;
    };

    void work(int index);

    const Function m_drop;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_queue;
    bool m_stopping = false;
    std::vector<std::thread> m_workers;
};
