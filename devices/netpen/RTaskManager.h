#pragma once

#include "ThreadPoolEngine.h"

#include <QHostAddress>
#include <QObject>
#include <QScopedPointer>

class RClientHandle;
class RTaskManagerPrivate;

// Gives every accepted pen connection one of the pool's 60 slots, and the slot's thread. The
// threads run from their first connection until the manager goes.
//
// At most kMaxConnections connections are alive at once, each with its socket and one descriptor
// more: the 60 in slots, and in kDrainPlaces places beside them those that have given their slot
// up and not gone yet (one that waits for an older connection of its MAC hands nothing and takes
// no place while it waits). A connection whose peer has closed gives its slot up as soon as a
// place is free, and hands its last frames to the host there, on its thread, beside the
// connection that takes the slot next; until then it waits in its slot and hands nothing. A
// connection told to give way keeps its place or its slot until its thread has closed it, however
// long the host and that thread lag: the count is of what is open.
//
// A new connection takes a free slot. When none is free, it takes the slot of a closed connection
// (which moves to a place), or of the open connection that has waited longest for a frame among
// those that never sent a MAC (which is closed). When every slot and place is taken, there is no
// room: one connection is told to give way (an open one without a MAC, else the closed one with
// the most left to hand, which drops it) and the new one waits for it to go, the server accepting
// no other meanwhile (makeRoom, sigRoomFreed). So a pen that kept pace and closed keeps its last
// frames, and peers cannot make the server hold more than the bound, whatever they do.
//
// A connection younger than kGraceMs is never evicted: it may be a pen about to say who it is.
// Once one of an address's connections has closed, or been closed, inside its grace without a MAC,
// the address's young connections have no grace for a while (NetPenGraceForfeits), unless a
// complete first frame of theirs waits for their thread. Past that, only its MAC keeps a
// connection: bytes that form no frame, or frames of a peer that never said who it is, earn
// nothing. Pens that have said who they are keep their slots until they close, go silent for the
// idle bound, or connect again: a MAC that connects again takes over from its old connection,
// which hands what it has received, closes and goes without calling the pen off line, and only
// then is the new connection's MAC frame taken, so the host sees the pen's frames in order.
class RTaskManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPlaces = 16;
    static constexpr int kMaxConnections = ThreadPoolEngine::kDefaultSize + kDrainPlaces;
    static constexpr int kGraceMs = 2000;

    enum class Room
    {
        // One more connection may be alive.
        Free,
        // None now; one connection is on its way out, and sigRoomFreed follows once it has gone.
        Coming,
        // None, and no connection may be told to give way: the new one is refused.
        None,
    };

    explicit RTaskManager(QObject* parent = nullptr);
    // Ends every connection still known and stops the pool.
    ~RTaskManager() override;

    // On the manager's thread, before a connection is taken: whether one more may be alive.
    Room makeRoom();
    // Moves the handle to the thread of a free slot, or of one given up by a closed connection
    // or an idle connection without a MAC, and starts serving it; false when none exists. Called
    // on the manager's thread, with the handle still living there, once makeRoom() said Free.
    bool addTask(RClientHandle* handle, const QHostAddress& peer);
    // Called on the handle's thread before it hands frames. Once its peer has closed, its slot is
    // free at once when a place is; otherwise false: it waits in its slot for a place and hands
    // nothing meanwhile, where it would take the host's time from open connections and from
    // those that drain. It is resumed when it gets a place.
    bool mayHand(RClientHandle* handle);
    // Called on the handle's thread before it takes its first MAC frame, which names it `id`:
    // false while an older connection of the same MAC is alive. That one is told to hand over,
    // and this one is resumed once it has gone.
    bool mayClaim(RClientHandle* handle, const QString& id);
    // Called on the handle's thread as it goes off line: whether a newer connection of its MAC is
    // alive, which carries the pen on.
    bool isSuperseded(RClientHandle* handle);
    // Called on the handle's thread when it goes off line, with its sockets closed: the manager
    // forgets it, and its slot or place is free. A handle that is not known changes nothing.
    void removeTask(RClientHandle* handle);

signals:
    // Room has come for the connection that makeRoom() said must wait; on the manager's thread.
    void sigRoomFreed();

protected:
    bool event(QEvent* event) override;

private:
    QScopedPointer<RTaskManagerPrivate> d;
};
