#include "NetPenWaitingRoom.h"
#include "NetPenFrame.h"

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
    m_next = -1;
    Guest guest;
    guest.descriptor = descriptor;
    guest.peer = peer;
    guest.named = macWaiting(descriptor);
    if (m_guests.size() >= kPlaces) {
        // The names seen so far: a guest's frame that came since is looked at on its next turn.
        int oldest = -1;
        for (int i = 0; i < m_guests.size() && oldest < 0; ++i)
            oldest = m_guests.at(i).named ? -1 : i;
        if (oldest < 0) {
            ::close(int(descriptor));
            return false;
        }
        ::close(int(m_guests.takeAt(oldest).descriptor));
    }
    m_guests.append(guest);
    return true;
}

const NetPenWaitingRoom::Guest& NetPenWaitingRoom::next()
{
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
    for (int i = 0; i < m_guests.size(); ++i) {
        Guest& guest = m_guests[i];
        guest.named = guest.named || macWaiting(guest.descriptor);
        if (guest.named)
            return i;
    }
    return 0;
}

bool NetPenWaitingRoom::macWaiting(qintptr descriptor)
{
    char bytes[NetPenFrame::kHeaderSize + 255];
    const ssize_t size = ::recv(int(descriptor), bytes, sizeof(bytes), MSG_PEEK | MSG_DONTWAIT);
    if (size <= 0)
        return false;
    const QByteArray waiting = QByteArray::fromRawData(bytes, int(size));
    const int head = waiting.indexOf(NetPenFrame::kHead);
    if (head < 0 || waiting.size() - head < NetPenFrame::kHeaderSize + 2)
        return false;
    const int length = quint8(waiting.at(head + 3));
    // Index 0, the MAC command and at least one address byte, all of it here.
    return waiting.at(head + 1) == 0 && waiting.at(head + 2) == 0 && length >= 2 &&
           quint8(waiting.at(head + 4)) == NetPenFrame::CommandMac &&
           waiting.size() - head >= NetPenFrame::kHeaderSize + length;
}
