/*
 * Keeps accepted descriptors in arrival order and chooses among them by peeking at the kernel's
 * state, without consuming a byte. admit() adds a guest, closing another or the newcomer when the
 * room is full. To serve one, call next() and then takeNext() or refuseNext(), which act on the
 * index next() stored. Each choice first refreshes the guests' flags through lookAgain(), then
 * searches from the oldest.
 */
#include "NetPenWaitingRoom.h"
#include "NetPenFrame.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

NetPenWaitingRoom::~NetPenWaitingRoom()
{
    for (const Guest& guest : qAsConst(m_guests))
        ::close(int(guest.descriptor));
}

bool NetPenWaitingRoom::isEmpty() const
{
    return m_guests.isEmpty();
}

bool NetPenWaitingRoom::admit(qintptr descriptor, const QHostAddress& peer)
{
    // Pushing a guest out shifts those behind it, so an index from an earlier next() could then
    // mean another guest.
    m_next = -1;
    Guest guest;
    guest.descriptor = descriptor;
    guest.peer = peer;
    if (m_guests.size() >= kPlaces) {
        // A guest's MAC frame may have come since the last look; with an old flag it would be
        // pushed out as unnamed.
        lookAgain();
        int out = first([](const Guest& g) { return !g.named; });
        if (out < 0)
            out = first([](const Guest& g) { return g.gone; });
        if (out < 0) {
            ::close(int(descriptor));
            return false;
        }
        ::close(int(m_guests.takeAt(out).descriptor));
    }
    m_guests.append(guest);
    return true;
}

const NetPenWaitingRoom::Guest& NetPenWaitingRoom::next()
{
    // The reference returned points into the list, so it must not be used after a call that
    // removes that guest.
    m_next = nextIndex();
    return m_guests.at(m_next);
}

NetPenWaitingRoom::Guest NetPenWaitingRoom::takeNext()
{
    Q_ASSERT(m_next >= 0);
    const Guest guest = m_guests.takeAt(m_next);
    m_next = -1;
    return guest;
}

void NetPenWaitingRoom::refuseNext()
{
    ::close(int(takeNext().descriptor));
}

int NetPenWaitingRoom::nextIndex()
{
    lookAgain();
    int next = first([](const Guest& g) { return g.named && !g.gone; });
    if (next < 0)
        next = first([](const Guest& g) { return g.named; });
    // With no named guest the oldest is served, at index 0, which is why the room must not be
    // empty.
    return next < 0 ? 0 : next;
}

void NetPenWaitingRoom::lookAgain()
{
    for (Guest& guest : m_guests) {
        // A flag already set skips its system call.
        guest.named = guest.named || macWaiting(guest.descriptor);
        guest.gone = guest.gone || peerGone(guest.descriptor);
    }
}

template <class Pick> int NetPenWaitingRoom::first(Pick pick) const
{
    for (int i = 0; i < m_guests.size(); ++i) {
        if (pick(m_guests.at(i)))
            return i;
    }
    return -1;
}

bool NetPenWaitingRoom::peerGone(qintptr descriptor)
{
    pollfd closed = {int(descriptor), POLLRDHUP, 0};
    // The zero timeout makes this a look, not a wait. POLLRDHUP also reports a peer that has shut
    // down only its sending side.
    return ::poll(&closed, 1, 0) > 0 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

bool NetPenWaitingRoom::macWaiting(qintptr descriptor)
{
    // Room for the largest frame, 4 + 255 = 259 bytes.
    char bytes[NetPenFrame::kHeaderSize + 255];
    const ssize_t size = ::recv(int(descriptor), bytes, sizeof(bytes), MSG_PEEK | MSG_DONTWAIT);
    if (size <= 0)
        return false;
    const QByteArray waiting = QByteArray::fromRawData(bytes, int(size));
    const int head = waiting.indexOf(NetPenFrame::kHead);
    // The least that can name a pen is 6 bytes: the header, the command and one address byte. This
    // also keeps the reads up to head + 4 in range.
    if (head < 0 || waiting.size() - head < NetPenFrame::kHeaderSize + 2)
        return false;
    const int length = quint8(waiting.at(head + 3));
    // Index 0, the MAC command and at least one address byte, all of it here.
    return waiting.at(head + 1) == 0 && waiting.at(head + 2) == 0 && length >= 2 &&
           quint8(waiting.at(head + 4)) == NetPenFrame::CommandMac &&
           waiting.size() - head >= NetPenFrame::kHeaderSize + length;
}
