#pragma once

#include <QHostAddress>
#include <QList>

// Connections accepted while no slot can take them at once, held with their descriptor alone (no
// socket object, no thread) until the task manager has room, in the order they came. The server
// accepts all the time, so that the order is its own: a peer that connects again at once cannot
// keep a pen behind it in the system's queue of the listening socket.
//
// A guest whose complete MAC frame waits in the kernel has said it is a pen: it goes before those
// that have not, and one whose peer is still there before one whose peer has gone. At most kPlaces
// wait: a newcomer that finds them all taken pushes out the oldest that has not said who it is,
// else the oldest whose peer has gone, or is refused when every guest is a pen still there. So
// peers that close and connect again at once cannot fill the room against a pen. A guest costs
// its descriptor and its accept, nothing more. Not locked: lives on the server's thread.
class NetPenWaitingRoom
{
public:
    static constexpr int kPlaces = 16;

    struct Guest
    {
        qintptr descriptor = -1;
        QHostAddress peer;
        // Its complete MAC frame waits: once seen, it stays, since nobody reads it meanwhile.
        bool named = false;
        // Its peer has closed; once seen, it stays.
        bool gone = false;
    };

    NetPenWaitingRoom() = default;
    // Closes every guest's descriptor.
    ~NetPenWaitingRoom();
    NetPenWaitingRoom(const NetPenWaitingRoom&) = delete;
    NetPenWaitingRoom& operator=(const NetPenWaitingRoom&) = delete;

    bool isEmpty() const;
    // Takes the accepted connection in, pushing out (closing) the oldest guest that has not said
    // who it is when every place is taken; false when all have, and the newcomer is closed.
    bool admit(qintptr descriptor, const QHostAddress& peer);
    // The guest to serve next: the oldest that has said who it is and whose peer is there, else the
    // oldest that has said who it is, else the oldest. Looks at the guests again. The room must not
    // be empty.
    const Guest& next();
    // Removes the guest next() gave last from the room; its descriptor is the caller's.
    Guest takeNext();
    // Closes the guest next() gave last and removes it.
    void refuseNext();

private:
    // A complete MAC frame with address bytes is the first frame the descriptor holds.
    static bool macWaiting(qintptr descriptor);
    static bool peerGone(qintptr descriptor);
    void lookAgain();
    // The first guest for which `pick` holds; -1 when there is none.
    template <class Pick> int first(Pick pick) const;
    int nextIndex();

    QList<Guest> m_guests;
    // The guest next() gave last; -1 once it has gone, or the room has changed.
    int m_next = -1;
};
