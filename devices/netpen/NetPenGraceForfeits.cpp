/*
 * Maps each address key to the time its forfeit ends: forfeit() writes it, hasForfeited() compares
 * it with the caller's clock, and ended entries stay until makeRoom() needs a place.
 */
#include "NetPenGraceForfeits.h"

void NetPenGraceForfeits::forfeit(const QHostAddress& address, qint64 now)
{
    const QHostAddress k = key(address);
    if (!m_until.contains(k) && m_until.size() >= kMaxAddresses)
        makeRoom(now);
    m_until.insert(k, now + kForfeitMs);
}

bool NetPenGraceForfeits::hasForfeited(const QHostAddress& address, qint64 now) const
{
    return m_until.value(key(address), 0) > now;
}

QHostAddress NetPenGraceForfeits::key(const QHostAddress& address)
{
    // IPv4-mapped IPv6 converts too, so both forms of a peer share one key. Under the /64 rule
    // below, all mapped addresses would fall together.
    bool isIPv4 = false;
    const quint32 ipv4 = address.toIPv4Address(&isIPv4);
    if (isIPv4)
        return QHostAddress(ipv4);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    Q_IPV6ADDR bytes = address.toIPv6Address();
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes);
}

void NetPenGraceForfeits::makeRoom(qint64 now)
{
    auto first = m_until.end();
    for (auto it = m_until.begin(); it != m_until.end();) {
        if (*it <= now) {
            it = m_until.erase(it);
            continue;
        }
        if (first == m_until.end() || *it < *first)
            first = it;
        ++it;
    }
    // Runs only when no ended entry was found above.
    if (m_until.size() >= kMaxAddresses)
        m_until.erase(first);
}
