#include "RTaskManager.h"
#include "RClientHandle.h"
#include "RTaskManager_p.h"

#include <QThread>

RTaskManager::RTaskManager(QObject* parent) : QObject(parent), d(new RTaskManagerPrivate) {}

RTaskManager::~RTaskManager()
{
    QWriteLocker locker(&d->lock);
    // Each handle goes with its thread's end, on that thread.
    for (auto it = d->tasks.cbegin(); it != d->tasks.cend(); ++it)
        it.key()->deleteLater();
    d->tasks.clear();
    // The pool quits and waits for its threads when it goes with d.
}

bool RTaskManager::addTask(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    int index = d->pool.take();
    if (index < 0) {
        RClientHandle* idle = d->longestIdleWithoutMac();
        if (!idle)
            return false;
        // The slot passes straight to the new connection; the idle one closes on its thread. It
        // is still known here, so it has not been deleted: the call is queued before it can be.
        index = d->tasks.value(idle);
        d->tasks.insert(idle, RTaskManagerPrivate::kNoSlot);
        QMetaObject::invokeMethod(idle, &RClientHandle::giveWay, Qt::QueuedConnection);
    }
    QThread* thread = d->pool.thread(index);
    handle->moveToThread(thread);
    d->tasks.insert(handle, index);
    // Nothing happens when the thread runs already.
    thread->start();
    QMetaObject::invokeMethod(handle, &RClientHandle::startServing, Qt::QueuedConnection);
    return true;
}

void RTaskManager::releaseSlot(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it != d->tasks.end())
        d->freeSlot(it);
}

void RTaskManager::removeTask(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end())
        return;
    d->freeSlot(it);
    d->tasks.erase(it);
}

int RTaskManager::freeThreadCount() const
{
    QReadLocker locker(&d->lock);
    return d->pool.freeCount();
}

int RTaskManager::usedThreadCount() const
{
    QReadLocker locker(&d->lock);
    return d->pool.usedCount();
}

RClientHandle* RTaskManagerPrivate::longestIdleWithoutMac() const
{
    RClientHandle* idle = nullptr;
    qint64 idleSince = 0;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        if (it.value() == kNoSlot || it.key()->sentMac())
            continue;
        const qint64 since = it.key()->lastFrameAt();
        if (!idle || since < idleSince) {
            idle = it.key();
            idleSince = since;
        }
    }
    return idle;
}

void RTaskManagerPrivate::freeSlot(QHash<RClientHandle*, int>::iterator task)
{
    if (task.value() == kNoSlot)
        return;
    pool.release(task.value());
    task.value() = kNoSlot;
}
