#pragma once

#include "ThreadPoolEngine.h"

#include <QHash>
#include <QReadWriteLock>

class RClientHandle;

class RTaskManagerPrivate
{
public:
    static constexpr int kNoSlot = -1;

    // The served connection without a MAC that has waited longest for a frame; null when there
    // is none. Under the lock.
    RClientHandle* longestIdleWithoutMac() const;
    // Under the lock: frees the handle's slot, if it holds one.
    void freeSlot(QHash<RClientHandle*, int>::iterator task);

    // Guards the connections and the pool's free and used lists.
    mutable QReadWriteLock lock;
    // Every connection not yet off line -> its slot, kNoSlot once it has given the slot up. Keyed
    // by the connection, not by its socket descriptor: the system hands a closed descriptor's
    // number to the next connection at once.
    QHash<RClientHandle*, int> tasks;
    ThreadPoolEngine pool;
};
