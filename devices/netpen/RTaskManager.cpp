#include "RTaskManager.h"
#include "RClientHandle.h"
#include "RTaskManager_p.h"

#include <QThread>

RTaskManager::RTaskManager(QObject* parent) : QObject(parent), d(new RTaskManagerPrivate)
{
    for (int index = 0; index < d->pool.size(); ++index) {
        // Queued: the slot runs on the manager's thread once the pool thread has ended.
        connect(
            d->pool.thread(index), &QThread::finished, this, [this, index] { threadFinished(index); },
            Qt::QueuedConnection);
    }
}

RTaskManager::~RTaskManager()
{
    for (int index = 0; index < d->pool.size(); ++index)
        disconnect(d->pool.thread(index), nullptr, this, nullptr);
    {
        QWriteLocker locker(&d->lock);
        // Each handle goes with its thread's end, on that thread.
        for (auto it = d->tasks.cbegin(); it != d->tasks.cend(); ++it)
            it.key()->deleteLater();
        d->tasks.clear();
    }
    // The pool quits and waits for its threads when it goes with d.
}

bool RTaskManager::addTask(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const int index = d->pool.take();
    if (index < 0)
        return false;
    QThread* thread = d->pool.thread(index);
    handle->moveToThread(thread);
    d->tasks.insert(handle, index);
    thread->start();
    QMetaObject::invokeMethod(handle, &RClientHandle::startServing, Qt::QueuedConnection);
    return true;
}

void RTaskManager::removeTask(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end())
        return;
    const int index = it.value();
    d->tasks.erase(it);
    // Called from that very thread: it ends after the current slot and is not waited for here.
    d->pool.thread(index)->quit();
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

void RTaskManager::threadFinished(int index)
{
    // finished() comes just before the thread's last steps (it still deletes its handle).
    d->pool.thread(index)->wait();
    QWriteLocker locker(&d->lock);
    d->pool.release(index);
}
