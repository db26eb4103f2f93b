#include "RTaskManager.h"
#include "RClientHandle.h"
#include "RTaskManager_p.h"

#include <QThread>

#include <chrono>

namespace {

qint64 now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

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
    if (index < 0)
        index = d->reclaimSlot();
    if (index < 0)
        return false;
    QThread* thread = d->pool.thread(index);
    handle->moveToThread(thread);
    d->tasks.insert(handle, {index, false});
    // Nothing happens when the thread runs already.
    thread->start();
    QMetaObject::invokeMethod(handle, &RClientHandle::startServing, Qt::QueuedConnection);
    return true;
}

bool RTaskManager::mayHand(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end() || it->slot == RTaskManagerPrivate::kNoSlot || !handle->peerHasClosed())
        return true;
    if (d->draining >= kDrainPlaces)
        return false;
    d->startDraining(it);
    return true;
}

void RTaskManager::removeTask(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end())
        return;
    d->freeSlot(it);
    if (it->draining)
        --d->draining;
    d->tasks.erase(it);
    // A drain place may be free now: a closed connection that waits in its slot takes it.
    if (d->draining < kDrainPlaces) {
        const auto waiting = d->closedInSlot();
        if (waiting != d->tasks.end())
            d->startDraining(waiting);
    }
}

int RTaskManagerPrivate::reclaimSlot()
{
    const auto closed = closedInSlot();
    if (closed != tasks.end()) {
        const int index = closed->slot;
        if (draining >= RTaskManager::kDrainPlaces) {
            // Every drain place is taken: the closed connection with the most left to hand, here
            // or draining, drops it, so that one that is nearly done (a pen that kept pace) keeps
            // its frames.
            const auto most = mostToHand();
            QMetaObject::invokeMethod(most.key(), &RClientHandle::giveWay, Qt::QueuedConnection);
            if (!most->draining) {
                // Its slot passes straight to the new connection.
                const int mostIndex = most->slot;
                most->slot = kNoSlot;
                return mostIndex;
            }
            // Its drain place goes to the closed connection with the least left to hand.
            most->draining = false;
            --draining;
        }
        // Its frames go on from a drain place.
        closed->slot = kNoSlot;
        closed->draining = true;
        ++draining;
        QMetaObject::invokeMethod(closed.key(), "_q_resumeReading", Qt::QueuedConnection);
        return index;
    }
    RClientHandle* idle = longestIdleWithoutMac();
    if (!idle)
        return kNoSlot;
    // The slot passes straight to the new connection; the idle one closes on its thread. It is
    // still known here, so it has not been deleted: the call is queued before it can be.
    Task& task = tasks[idle];
    const int index = task.slot;
    task.slot = kNoSlot;
    QMetaObject::invokeMethod(idle, &RClientHandle::giveWay, Qt::QueuedConnection);
    return index;
}

RClientHandle* RTaskManagerPrivate::longestIdleWithoutMac() const
{
    const qint64 graceStart = now() - RTaskManager::kGraceMs;
    RClientHandle* idle = nullptr;
    qint64 idleSince = 0;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        RClientHandle* handle = it.key();
        if (it->slot == kNoSlot || handle->sentMac() || handle->acceptedAt() > graceStart)
            continue;
        const qint64 since = handle->lastFrameAt();
        if (!idle || since < idleSince) {
            idle = handle;
            idleSince = since;
        }
    }
    return idle;
}

RTaskManagerPrivate::Tasks::iterator RTaskManagerPrivate::closedInSlot()
{
    auto found = tasks.end();
    qint64 foundBytes = 0;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if (it->slot == kNoSlot || !it.key()->peerHasClosed())
            continue;
        const qint64 bytes = it.key()->unhandedBytes();
        if (found == tasks.end() || bytes < foundBytes) {
            found = it;
            foundBytes = bytes;
        }
    }
    return found;
}

RTaskManagerPrivate::Tasks::iterator RTaskManagerPrivate::mostToHand()
{
    auto found = tasks.end();
    qint64 foundBytes = 0;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if (!it->draining && (it->slot == kNoSlot || !it.key()->peerHasClosed()))
            continue;
        const qint64 bytes = it.key()->unhandedBytes();
        if (found == tasks.end() || bytes > foundBytes) {
            found = it;
            foundBytes = bytes;
        }
    }
    return found;
}

void RTaskManagerPrivate::startDraining(Tasks::iterator task)
{
    freeSlot(task);
    task->draining = true;
    ++draining;
    // It may have stopped for want of a place.
    QMetaObject::invokeMethod(task.key(), "_q_resumeReading", Qt::QueuedConnection);
}

void RTaskManagerPrivate::freeSlot(Tasks::iterator task)
{
    if (task->slot == kNoSlot)
        return;
    pool.release(task->slot);
    task->slot = kNoSlot;
}
