#pragma once

#include "BridgemodGlobal.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// A fixed set of worker threads running queued entries (function, argument) in queue order.
// Stopping lets the workers run every entry still queued, then ends them; an entry that
// arrives too late to run is handed to the drop function, which frees its argument.
//
// A stop may be bounded: when the workers have not ended in time (a call stuck on a stalled
// disk), what is still queued is dropped and the workers still running an entry are left to end
// on their own. They share the queue's state, so the pool object may go before they do.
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
    // Runs what is queued and ends the workers, waiting for them without a limit.
    void stop();
    // The same within `timeoutMs`: true when every worker has ended. Otherwise the entries not
    // yet started are dropped and the workers still busy are no longer waited for.
    bool stop(int timeoutMs);

private:
    struct Entry
    {
        Function function;
        void* argument;
    };

    struct State
    {
        explicit State(Function dropFunction) : drop(dropFunction) {}

        const Function drop;
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable ended;
        std::deque<Entry> queue;
        bool stopping = false;
        int running = 0;
    };

    static void work(const std::shared_ptr<State>& state, int index);
    // Stops with the wait given, in milliseconds (negative: no limit).
    bool stopWithin(int timeoutMs);

    const std::shared_ptr<State> m_state;
    std::vector<std::thread> m_workers;
};
