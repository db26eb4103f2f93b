#pragma once

#include <QHash>
#include <QHostAddress>

// Addresses whose new connections have lost, for a while, the grace that keeps a young connection
// from being evicted: one of their connections closed, or was closed, inside its grace without
// having said who it is. Peers that close and reopen within the grace would otherwise keep every
// connection young, and hold all slots against pens, however they take turns. Pens behind the same
// address lose the grace too, not their slots: a pen says who it is at once.
//
// IPv6 addresses count by their /64 network, which one host may fill at will. At most kMaxAddresses
// are kept: when full, the entry that ends first goes. Not locked: its owner serialises the calls.
class NetPenGraceForfeits
{
public:
    static constexpr int kForfeitMs = 10000;
    static constexpr int kMaxAddresses = 1024;

    // From `now` (ms of a steady clock) on, the address has no grace for kForfeitMs.
    void forfeit(const QHostAddress& address, qint64 now);
    bool hasForfeited(const QHostAddress& address, qint64 now) const;

private:
    static QHostAddress key(const QHostAddress& address);
    void makeRoom(qint64 now);

    QHash<QHostAddress, qint64> m_until;
};
