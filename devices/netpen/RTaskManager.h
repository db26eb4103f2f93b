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
// Who gives way, when a pen needs room, is decided by one rule (whoGivesWay), in this order:
//  1. a closed connection that has handed everything: it loses nothing;
//  2. an open connection that never said who it is and holds no grace, the longest idle first;
//  3. the closed connection with the most left to hand, the furthest from done.
// Nobody else ever does: a pen that has said who it is keeps its slot until it closes, goes
// silent for the idle bound, or its own pen takes over (claim). A connection that has not said who
// it is holds a grace while it is younger than kGraceMs: it may be a pen about to say so. Once one
// of an address's connections has closed, or been closed, inside its grace without sending a MAC
// frame, the address's young connections hold none for a while (NetPenGraceForfeits), unless a
// complete first frame of theirs waits for their thread; and of all young connections, whatever
// their addresses, only the kMaxGraced newest hold one. One whose MAC frame had come when it was
// accepted holds its grace whatever else: it is a pen whose thread has not taken that frame yet,
// and its close costs its address nothing; nor does the close of one refused the MAC it sent.
// Bytes that form no frame, or frames of a peer that never said who it is, earn nothing.
//
// A new connection takes a free slot, or the slot of the one that gives way by the rule among
// those holding slots: a closed one moves to a place. Only one that has said who it is may take
// the slot of an open one; one that has not waits, so peers that come and go take no slot from
// each other. When every slot
// and place is taken, the one that gives way by the rule is told to for a newcomer that has said
// who it is, and the newcomer waits for it to go (sigRoomFreed). So a pen that kept pace and
// closed keeps its last frames, and peers cannot make the server hold more than the bound,
// whatever they do.
//
// A MAC that connects again takes over from its old connection when it comes from that
// connection's address, or once that connection has closed or sent nothing for
// kTakeOverSilenceMs: the old one hands what it has received, closes and goes without calling the
// pen off line, and only then is the new connection's MAC frame taken, so the host sees the pen's
// frames in order. From any other address, while its pen is alive, the newcomer is refused.
class RTaskManager : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDrainPlaces = 16;
    static constexpr int kMaxConnections = ThreadPoolEngine::kDefaultSize + kDrainPlaces;
    static constexpr int kGraceMs = 2000;
    static constexpr int kMaxGraced = 16;
    static constexpr int kTakeOverSilenceMs = 10000;

    enum class Room
    {
        // The new connection may be served now.
        Free,
        // Not now: it may be once a connection gives way, goes, or it says who it is. sigRoomFreed
        // follows when a connection goes.
        Later,
        // No slot can be had for it: it is refused.
        None,
    };

    enum class Claim
    {
        // The MAC is this connection's now.
        Granted,
        // An older connection of the MAC hands over first; this one is resumed once it has gone.
        Wait,
        // The MAC's pen is alive on another connection, from another address: this one closes.
        Refused,
    };

    explicit RTaskManager(QObject* parent = nullptr);
    // Ends every connection still known and stops the pool.
    ~RTaskManager() override;

    // On the manager's thread, before anything is made for a new connection: whether it may be
    // served. `named`: its complete MAC frame waits, so it may take the slot of one that gives
    // way, or have one told to.
    Room makeRoom(bool named);
    // Moves the handle to the thread of a free slot, or of one given up by a closed connection
    // or, when `named`, by an idle connection without a MAC, and starts serving it; false when
    // none exists. Called on the manager's thread, with the handle still living there, once
    // makeRoom() said Free.
    bool addTask(RClientHandle* handle, const QHostAddress& peer, bool named);
    // Called on the handle's thread before it hands frames. Once its peer has closed, its slot is
    // free at once when a place is; otherwise false: it waits in its slot for a place and hands
    // nothing meanwhile, where it would take the host's time from open connections and from
    // those that drain. It is resumed when it gets a place.
    bool mayHand(RClientHandle* handle);
    // Called on the handle's thread before it takes its first MAC frame, which names it `id`.
    Claim claim(RClientHandle* handle, const QString& id);
    // Called on the handle's thread as it goes off line: whether a newer connection of its MAC is
    // alive, which carries the pen on.
    bool isSuperseded(RClientHandle* handle);
    // Called on the handle's thread when it goes off line, with its sockets closed: the manager
    // forgets it, and its slot or place is free. A handle that is not known changes nothing.
    void removeTask(RClientHandle* handle);

signals:
    // A connection has gone since makeRoom() said Later; on the manager's thread.
    void sigRoomFreed();

protected:
    bool event(QEvent* event) override;

private:
    QScopedPointer<RTaskManagerPrivate> d;
};
