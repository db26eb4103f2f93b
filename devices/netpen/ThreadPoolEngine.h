#pragma once

#include <QScopedPointer>

class QThread;
class ThreadPoolEnginePrivate;

// A fixed pool of threads made up front and not started: each is handed out by index and given
// back by index; its owner starts a thread on first use. Not locked: its owner serialises the
// calls. Limits the process's malloc arenas, so that its threads share their freed memory.
class ThreadPoolEngine
{
public:
    static constexpr int kDefaultSize = 60;

    explicit ThreadPoolEngine(int size = kDefaultSize);
    // Quits every thread, waits for it and deletes it.
    ~ThreadPoolEngine();
    ThreadPoolEngine(const ThreadPoolEngine&) = delete;
    ThreadPoolEngine& operator=(const ThreadPoolEngine&) = delete;

    int size() const;
    int freeCount() const;

    // The first free index, now used; -1 when none is free.
    int take();
    // Moves a used index to the end of the free list; anything else is left alone.
    void release(int index);
    QThread* thread(int index) const;

private:
    QScopedPointer<ThreadPoolEnginePrivate> d;
};
