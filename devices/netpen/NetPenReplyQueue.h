#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QQueue>

#include <atomic>

class QAbstractSocket;
class QTimer;

// The answers one connection owes its pen, each written on the socket kDelayMs after the frame
// that asked for it. A reply counts as unread from that frame on until the kernel has taken it
// from the socket's own buffer: a peer that asks without end and never reads would otherwise
// grow that buffer without end. At kMaxReplies unread the connection stops reading (pauseIfFull()); once the
// kernel has taken all but kResumeReplies, sigRoom lets it read on. Once the socket has closed
// nothing is written to it: the replies owed are dropped (close()). Lives with its socket.
class NetPenReplyQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDelayMs = 100;
    static constexpr int kMaxReplies = 256;
    static constexpr int kResumeReplies = 64;

    explicit NetPenReplyQueue(QAbstractSocket* socket);
    ~NetPenReplyQueue() override;

    // One more reply, due kDelayMs from now; none once closed.
    void add();
    // True when kMaxReplies are unread: the connection then reads nothing until sigRoom.
    bool pauseIfFull();
    // Replies queued or waiting in the socket's buffer.
    int unread() const;
    // The socket has closed: the replies owed go, and the queue is never full again.
    void close();

    // The most replies any connection of this process has held unread.
    static int highestUnread();
    // Connections of this process that wait for their peers to read now.
    static int pausedQueues();

signals:
    void sigRoom();

private:
    void writeDue();
    void checkRoom();
    void setPaused(bool paused);

    QAbstractSocket* const m_socket;
    QTimer* const m_timer;
    QQueue<QDeadlineTimer> m_due;
    bool m_paused = false;
    bool m_closed = false;
    static std::atomic<int> s_highest;
    static std::atomic<int> s_paused;
};
