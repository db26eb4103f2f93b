#include "RTaskManager.h"
#include "RClientHandle.h"
#include "RTaskManager_p.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThread>

#include <QVarLengthArray>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

// Room has come: delivered ahead of the host's queued signals of frames, since connections wait.
const QEvent::Type kRoomFreedEvent = QEvent::Type(QEvent::registerEventType());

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

RTaskManager::Room RTaskManager::makeRoom(bool named)
{
    QWriteLocker locker(&d->lock);
    const qint64 time = now();
    if (d->tasks.size() >= kMaxConnections) {
        // Places are taken by connections out of their slots, which go on their own: room comes.
        d->roomAwaited = true;
        if (!named)
            return Room::Later;
        for (const RTaskManagerPrivate::Task& task : qAsConst(d->tasks)) {
            if (task.leaving)
                return Room::Later;
        }
        const auto victim = d->whoGivesWay(time, false, true);
        if (victim == d->tasks.end()) {
            d->roomAwaited = false;
            return Room::None;
        }
        d->tellToLeave(victim, time);
        return Room::Later;
    }
    if (d->pool.freeCount() > 0 || d->whoGivesWay(time, true, named) != d->tasks.end())
        return Room::Free;
    if (!d->slotMayFree())
        return Room::None;
    d->roomAwaited = true;
    return Room::Later;
}

bool RTaskManager::addTask(RClientHandle* handle, const QHostAddress& peer, bool named)
{
    QWriteLocker locker(&d->lock);
    if (d->tasks.size() >= kMaxConnections)
        return false;
    int index = d->pool.take();
    if (index < 0)
        index = d->reclaimSlot(named);
    if (index < 0)
        return false;
    QThread* thread = d->pool.thread(index);
    handle->moveToThread(thread);
    RTaskManagerPrivate::Task task;
    task.slot = index;
    task.peer = peer;
    task.acceptedAt = now();
    task.serial = ++d->accepted;
    task.named = named;
    d->tasks.insert(handle, task);
    // Nothing happens when the thread runs already.
    thread->start();
    QMetaObject::invokeMethod(handle, &RClientHandle::startServing, Qt::QueuedConnection);
    return true;
}

bool RTaskManager::mayHand(RClientHandle* handle)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end() || it->slot == RTaskManagerPrivate::kNoSlot || it->leaving ||
        !handle->peerHasClosed())
        return true;
    // One that waits for an older connection of its MAC would hold a place without handing: it
    // waits in its slot, and asks again once resumed.
    if (it->waitsFor || d->placesTaken() >= kDrainPlaces)
        return false;
    d->startDraining(it);
    return true;
}

RTaskManager::Claim RTaskManager::claim(RClientHandle* handle, const QString& id)
{
    QWriteLocker locker(&d->lock);
    const auto it = d->tasks.find(handle);
    if (it == d->tasks.end())
        return Claim::Granted;
    if (it->waitsFor)
        return Claim::Wait;
    it->claimed = true;
    // Asked again once the older connection has gone.
    if (it->id == id)
        return Claim::Granted;
    RClientHandle* older = d->owners.value(id);
    const auto olderTask = older ? d->tasks.constFind(older) : d->tasks.cend();
    if (olderTask != d->tasks.cend() && !d->takesOver(olderTask, it->peer, now()))
        return Claim::Refused;
    it->id = id;
    d->owners.insert(id, handle);
    if (olderTask == d->tasks.cend())
        return Claim::Granted;
    it->waitsFor = older;
    // Out of its slot already, it gives its place up while it waits.
    if (it->slot == RTaskManagerPrivate::kNoSlot)
        d->fillFreePlace();
    // It is known here, so it has not been deleted: the call is queued before it can be.
    QMetaObject::invokeMethod(older, &RClientHandle::handOver, Qt::QueuedConnection);
    return Claim::Wait;
}

bool RTaskManager::isSuperseded(RClientHandle* handle)
{
    QReadLocker locker(&d->lock);
    const auto it = d->tasks.constFind(handle);
    if (it == d->tasks.cend() || it->id.isEmpty())
        return false;
    RClientHandle* owner = d->owners.value(it->id);
    return owner && owner != handle;
}

void RTaskManager::removeTask(RClientHandle* handle)
{
    bool roomFreed = false;
    {
        QWriteLocker locker(&d->lock);
        const auto it = d->tasks.find(handle);
        if (it == d->tasks.end())
            return;
        const qint64 time = now();
        const qint64 closedAt = it->closedAt > 0 ? it->closedAt : time;
        if (!it->claimed && !it->named && closedAt - it->acceptedAt < kGraceMs)
            d->forfeits.forfeit(it->peer, time);
        d->freeSlot(it);

        // A newer connection of its MAC waits for the one this waited for, if any, or goes on.
        RClientHandle* older = it->waitsFor;
        for (auto other = d->tasks.begin(); other != d->tasks.end(); ++other) {
            if (other->waitsFor != handle)
                continue;
            other->waitsFor = older;
            if (!older)
                QMetaObject::invokeMethod(other.key(), "_q_resumeReading", Qt::QueuedConnection);
        }
        if (!it->id.isEmpty() && d->owners.value(it->id) == handle) {
            if (older)
                d->owners.insert(it->id, older);
            else
                d->owners.remove(it->id);
        }
        d->tasks.erase(it);

        d->fillFreePlace();
        roomFreed = d->roomAwaited && d->tasks.size() < kMaxConnections;
        if (roomFreed)
            d->roomAwaited = false;
    }
    if (roomFreed)
        QCoreApplication::postEvent(this, new QEvent(kRoomFreedEvent), Qt::HighEventPriority);
}

bool RTaskManager::event(QEvent* event)
{
    if (event->type() != kRoomFreedEvent)
        return QObject::event(event);
    emit sigRoomFreed();
    return true;
}

int RTaskManagerPrivate::placesTaken() const
{
    int taken = 0;
    for (const Task& task : tasks)
        taken += task.slot == kNoSlot && !task.waitsFor ? 1 : 0;
    return taken;
}

void RTaskManagerPrivate::fillFreePlace()
{
    if (placesTaken() >= RTaskManager::kDrainPlaces)
        return;
    const auto waiting = closedInSlot();
    if (waiting != tasks.end())
        startDraining(waiting);
}

int RTaskManagerPrivate::reclaimSlot(bool named)
{
    const qint64 time = now();
    const auto victim = whoGivesWay(time, true, named);
    if (victim == tasks.end())
        return kNoSlot;
    const int index = victim->slot;
    victim->slot = kNoSlot;
    if (victim.key()->peerHasClosed()) {
        // With room for one more connection and every slot taken, a place is free for it: its
        // frames go on from there.
        victim->draining = true;
        QMetaObject::invokeMethod(victim.key(), "_q_resumeReading", Qt::QueuedConnection);
    } else {
        // The slot passes straight to the new connection; the idle one waits in a place until its
        // thread has closed it.
        tellToLeave(victim, time);
    }
    return index;
}

RTaskManagerPrivate::Tasks::iterator RTaskManagerPrivate::whoGivesWay(qint64 now, bool inSlot, bool open)
{
    const auto closed = mostToHand(inSlot);
    if (closed != tasks.end() && closed.key()->unhandedBytes() == 0)
        return closed;
    const auto idle = open ? idleWithoutGrace(now) : tasks.end();
    return idle != tasks.end() ? idle : closed;
}

RTaskManagerPrivate::Tasks::iterator RTaskManagerPrivate::idleWithoutGrace(qint64 now)
{
    const qint64 graceStart = now - RTaskManager::kGraceMs;
    // Young connections without a MAC that would hold a grace: only the kMaxGraced newest do,
    // however many addresses they come from.
    QVarLengthArray<quint64, RTaskManager::kMaxConnections> young;
    QVarLengthArray<Tasks::iterator, RTaskManager::kMaxConnections> candidates;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if (it->slot == kNoSlot || it->leaving || !it->id.isEmpty())
            continue;
        // Its MAC frame came before anything was made for it: a pen, whatever its address or the
        // others, until its grace ends.
        if (it->named && it->acceptedAt > graceStart)
            continue;
        candidates.append(it);
        if (it->acceptedAt > graceStart &&
            (!forfeits.hasForfeited(it->peer, now) || it.key()->firstFrameWaiting()))
            young.append(it->serial);
    }
    std::sort(young.begin(), young.end(), std::greater<quint64>());
    if (young.size() > RTaskManager::kMaxGraced)
        young.resize(RTaskManager::kMaxGraced);
    auto idle = tasks.end();
    qint64 idleSince = 0;
    for (const auto& it : qAsConst(candidates)) {
        if (std::find(young.cbegin(), young.cend(), it->serial) != young.cend())
            continue;
        const qint64 since = it.key()->lastFrameAt();
        if (idle == tasks.end() || since < idleSince) {
            idle = it;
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
        if (it->slot == kNoSlot || it->leaving || it->waitsFor || !it.key()->peerHasClosed())
            continue;
        const qint64 bytes = it.key()->unhandedBytes();
        if (found == tasks.end() || bytes < foundBytes) {
            found = it;
            foundBytes = bytes;
        }
    }
    return found;
}

RTaskManagerPrivate::Tasks::iterator RTaskManagerPrivate::mostToHand(bool inSlot)
{
    auto found = tasks.end();
    qint64 foundBytes = 0;
    for (auto it = tasks.begin(); it != tasks.end(); ++it) {
        if (it->leaving || (!it->draining && (it->slot == kNoSlot || !it.key()->peerHasClosed())))
            continue;
        // Out of its slot, it would hold a place without handing while it waits.
        if (inSlot && (it->slot == kNoSlot || it->waitsFor))
            continue;
        const qint64 bytes = it.key()->unhandedBytes();
        // One that has handed everything loses nothing by going; it has not gone yet only
        // because its thread has not closed it.
        if (bytes == 0)
            return it;
        if (found == tasks.end() || bytes > foundBytes) {
            found = it;
            foundBytes = bytes;
        }
    }
    return found;
}

bool RTaskManagerPrivate::slotMayFree() const
{
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        if (it->slot != kNoSlot && (it->leaving || it->id.isEmpty() || it.key()->peerHasClosed()))
            return true;
    }
    return false;
}

bool RTaskManagerPrivate::takesOver(Tasks::const_iterator older, const QHostAddress& peer, qint64 now) const
{
    const RClientHandle* handle = older.key();
    return older->peer.isEqual(peer, QHostAddress::TolerantConversion) || older->leaving || older->draining ||
           handle->peerHasClosed() || handle->silentSince(now) >= RTaskManager::kTakeOverSilenceMs;
}

void RTaskManagerPrivate::startDraining(Tasks::iterator task)
{
    freeSlot(task);
    task->draining = true;
    // It may have stopped for want of a place.
    QMetaObject::invokeMethod(task.key(), "_q_resumeReading", Qt::QueuedConnection);
}

void RTaskManagerPrivate::tellToLeave(Tasks::iterator task, qint64 now)
{
    task->leaving = true;
    task->draining = false;
    task->closedAt = now;
    // It is known here, so it has not been deleted: the call is queued before it can be.
    QMetaObject::invokeMethod(task.key(), &RClientHandle::giveWay, Qt::QueuedConnection);
}

void RTaskManagerPrivate::freeSlot(Tasks::iterator task)
{
    if (task->slot == kNoSlot)
        return;
    pool.release(task->slot);
    task->slot = kNoSlot;
}
