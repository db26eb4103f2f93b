#pragma once

#include "ThreadPoolEngine.h"

#include <QHash>
#include <QReadWriteLock>

class RClientHandle;

class RTaskManagerPrivate
{
public:
    static constexpr int kNoSlot = -1;

    struct Task
    {
        // kNoSlot once the connection has given its slot up.
        int slot = kNoSlot;
        // A closed connection that hands its last frames in a drain place.
        bool draining = false;
    };
    using Tasks = QHash<RClientHandle*, Task>;

    // Under the lock: a slot taken from a closed connection or from an idle one without a MAC,
    // which is told to go; kNoSlot when there is none.
    int reclaimSlot();
    // The served, open connection without a MAC that has waited longest for a frame, past its
    // grace; null when there is none. Under the lock.
    RClientHandle* longestIdleWithoutMac() const;
    // Under the lock: the closed connection holding a slot with the least left to hand;
    // tasks.end() when there is none.
    Tasks::iterator closedInSlot();
    // Under the lock: of the closed connections, draining or holding a slot, the one with the most
    // left to hand; tasks.end() when there is none.
    Tasks::iterator mostToHand();
    // Under the lock: the task gives its slot up and drains in a place of its own.
    void startDraining(Tasks::iterator task);
    // Under the lock: frees the task's slot, if it holds one.
    void freeSlot(Tasks::iterator task);

    // Guards the connections, the drain places and the pool's free and used lists.
    QReadWriteLock lock;
    // Every connection not yet off line. Keyed by the connection, not by its socket descriptor:
    // the system hands a closed descriptor's number to the next connection at once.
    Tasks tasks;
    int draining = 0;
    ThreadPoolEngine pool;
};
