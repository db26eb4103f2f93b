#pragma once

#include "ThreadPoolEngine.h"

#include <QHash>
#include <QReadWriteLock>

class RClientHandle;

class RTaskManagerPrivate
{
public:
    // Guards the served connections and the pool's free and used lists.
    mutable QReadWriteLock lock;
    // Served connection -> pool index. Keyed by the connection, not by its socket descriptor:
    // the system hands a closed descriptor's number to the next connection at once.
    QHash<RClientHandle*, int> tasks;
    ThreadPoolEngine pool;
};
