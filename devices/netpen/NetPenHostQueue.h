#pragma once

#include <QMutex>
#include <QObject>
#include <QSet>

class NetPenBacklog;

// The signals that all of a server's connections have handed to the host and the host has not
// taken yet, closed connections' included. Each is a queued call on the host's thread, and what
// the host spends is about one a point, so they are counted, not frames (a frame carries up to 31
// points). The whole server is held to kMaxSignals: a connection that would pass it stops reading
// its socket (TCP slows its peer) until the host is down to kResumeSignals. Connections that go
// and come cannot add to it, however many there are. kFirstSignals more are kept for connections'
// first frames, so that a pen that has just connected is answered while the host is behind.
//
// Its connections' backlogs (NetPenBacklog) count here, under this object's lock.
class NetPenHostQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxSignals = 8192;
    static constexpr int kResumeSignals = 4096;
    static constexpr int kFirstSignals = 1024;

    explicit NetPenHostQueue(QObject* parent = nullptr);

private:
    friend class NetPenBacklog;

    QMutex m_mutex;
    int m_signals = 0;
    // Backlogs paused until the host has taken enough.
    QSet<NetPenBacklog*> m_paused;
};
