#pragma once

#include "AutoResetEvent.h"
#include "CriticalSection.h"

#include <cstddef>
#include <deque>

// A first-in first-out queue whose pop waits for an element. The lock is held only for the
// queue operation itself, never while the taker works on what it took.
template <class T> class BlockingQueue
{
public:
    BlockingQueue() = default;
    BlockingQueue(const BlockingQueue&) = delete;
    BlockingQueue& operator=(const BlockingQueue&) = delete;

    void push(const T& value)
    {
        {
            CriticalSectionLocker lock(&m_lock);
            m_queue.push_back(value);
        }
        m_event.set();
    }

    // Returns only with an element. The emptiness test and the wait do not race with a push:
    // a push between them leaves the event set, so the wait returns at once.
    void pop(T& out)
    {
        out = T();
        m_lock.enter();
        while (m_queue.empty()) {
            m_lock.leave();
            m_event.wait();
            m_lock.enter();
        }
        out = m_queue.front();
        m_queue.pop_front();
        m_lock.leave();
    }

    std::size_t size()
    {
        CriticalSectionLocker lock(&m_lock);
        return m_queue.size();
    }

    // The front element, removed; the empty value when there is none.
    T takeFront()
    {
        CriticalSectionLocker lock(&m_lock);
        if (m_queue.empty())
            return T();
        T value = m_queue.front();
        m_queue.pop_front();
        return value;
    }

private:
    std::deque<T> m_queue;
    AutoResetEvent m_event;
    CriticalSection m_lock;
};
