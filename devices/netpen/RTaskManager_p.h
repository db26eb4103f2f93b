#pragma once

#include "NetPenGraceForfeits.h"
#include "ThreadPoolEngine.h"

#include <QHash>
#include <QHostAddress>
#include <QReadWriteLock>
#include <QString>

class RClientHandle;

class RTaskManagerPrivate
{
public:
    static constexpr int kNoSlot = -1;

    struct Task
    {
        // kNoSlot once the connection has given its slot up.
        int slot = kNoSlot;
        // A closed connection that hands its last frames in a place.
        bool draining = false;
        // Told to give way: it goes as soon as its thread gets to it.
        bool leaving = false;
        QHostAddress peer;
        qint64 acceptedAt = 0;
        // The order of acceptance: the newest young connections hold the grace.
        quint64 serial = 0;
        // Its complete MAC frame had come when it was accepted: a pen, whose thread has not taken
        // that frame yet.
        bool named = false;
        // When it was told to give way; 0 before.
        qint64 closedAt = 0;
        // It has sent a MAC frame, granted or not: a pen, whose close costs its address nothing.
        bool claimed = false;
        // Its MAC, once it has sent one, and the older connection of the same MAC it waits for.
        QString id;
        RClientHandle* waitsFor = nullptr;
    };
    using Tasks = QHash<RClientHandle*, Task>;

    // Connections out of the slots that hand or leave. One that waits for an older connection of
    // its MAC hands nothing and takes no place: counted, it would keep from its place the older one
    // it waits for.
    int placesTaken() const;
    // Under the lock: a closed connection that waits in its slot takes a place, if one is free.
    void fillFreePlace();
    // Under the lock: the slot of the one that gives way by the rule among those holding slots,
    // open ones only when `named`. A closed one drains in a place; an open one is told to go.
    // kNoSlot when nobody may.
    int reclaimSlot(bool named);
    // Under the lock: who gives way by the one rule (see RTaskManager), of all connections or only
    // of those holding a slot, and of the open ones too only when `open`; tasks.end() when nobody
    // may.
    Tasks::iterator whoGivesWay(qint64 now, bool inSlot, bool open);
    // The rule's second rank: the served, open connection without a MAC and without grace that
    // has waited longest for a frame; tasks.end() when there is none. Under the lock.
    Tasks::iterator idleWithoutGrace(qint64 now);
    // Under the lock: the closed connection holding a slot with the least left to hand that may
    // hand now (it waits for no older connection of its MAC); tasks.end() when there is none.
    Tasks::iterator closedInSlot();
    // Under the lock: of the closed connections, draining or holding a slot (only those holding
    // one that may hand now when `inSlot`), one that has handed everything, else the one with the
    // most left to hand; tasks.end() when there is none.
    Tasks::iterator mostToHand(bool inSlot);
    // Under the lock: a slot may free up without a pen's having to say who it is, or once one has
    // (its holder is closed, told to leave, or has not said who it is).
    bool slotMayFree() const;
    // Under the lock: a new connection of the MAC of `older` from `peer` is its pen come again.
    bool takesOver(Tasks::const_iterator older, const QHostAddress& peer, qint64 now) const;
    // Under the lock: the task gives its slot up and drains in a place.
    void startDraining(Tasks::iterator task);
    // Under the lock: the task is told to give way; it keeps its slot or place until it has gone.
    void tellToLeave(Tasks::iterator task, qint64 now);
    // Under the lock: frees the task's slot, if it holds one.
    void freeSlot(Tasks::iterator task);

    // Guards everything below.
    QReadWriteLock lock;
    // Every connection not yet off line. Keyed by the connection, not by its socket descriptor:
    // the system hands a closed descriptor's number to the next connection at once.
    Tasks tasks;
    // The newest connection of each MAC.
    QHash<QString, RClientHandle*> owners;
    NetPenGraceForfeits forfeits;
    // makeRoom() said Later: sigRoomFreed is owed.
    bool roomAwaited = false;
    quint64 accepted = 0;
    ThreadPoolEngine pool;
};
