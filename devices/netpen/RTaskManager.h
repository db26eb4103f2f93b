#pragma once

#include <QObject>
#include <QScopedPointer>

class RClientHandle;
class RTaskManagerPrivate;

// Gives every accepted pen connection one of the pool's 60 slots, and the slot's thread. The
// threads run from their first connection until the manager goes.
//
// A connection whose peer has closed gives its slot up at once, while it still hands its last
// frames to the host on its thread beside the connection that takes the slot next. Such closed
// connections are at most kDrainPlaces at a time, beside the 60: one that finds every place taken
// keeps its slot until a place is free (the one with the least left to hand goes first), or until
// a new connection needs the slot; then, of all closed connections, draining or not, the one with
// the most left to hand drops it and goes, and the one with the least drains. So the connections
// alive, and what they hold, are bounded whatever peers do, and a pen that kept pace and closed
// keeps its last frames.
//
// When every slot is taken by open connections, a new connection takes the slot of the one that
// has waited longest for a frame among those that never sent a MAC; that one is closed. A
// connection younger than kGraceMs is never the one: it may be a pen about to say who it is, its
// MAC still on the way or waiting for its thread. Past that, only its MAC keeps it: bytes that
// form no frame, or frames of a peer that never said who it is, earn nothing. Pens that have said
// who they are keep their slots until they close or go silent for the idle bound.
class RTaskManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPlaces = 16;
    static constexpr int kGraceMs = 2000;

    explicit RTaskManager(QObject* parent = nullptr);
    // Ends every connection still known and stops the pool.
    ~RTaskManager() override;

    // Moves the handle to the thread of a free slot, or of one given up by a closed connection
    // or an idle connection without a MAC, and starts serving it; false when none exists. Called
    // on the manager's thread, with the handle still living there.
    bool addTask(RClientHandle* handle);
    // Called on the handle's thread before it hands frames. Once its peer has closed, its slot is
    // free at once when a drain place is; otherwise false: it waits in its slot for a place and
    // hands nothing meanwhile, where it would take the host's time from open connections and from
    // those that drain. It is resumed when it gets a place.
    bool mayHand(RClientHandle* handle);
    // Called on the handle's thread when it goes off line: the manager forgets it, and its slot
    // or drain place is free. A handle that is not known changes nothing.
    void removeTask(RClientHandle* handle);

private:
    QScopedPointer<RTaskManagerPrivate> d;
};
