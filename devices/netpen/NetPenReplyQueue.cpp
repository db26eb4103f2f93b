/*
 * Holds one deadline for each reply owed and writes the replies in batches as they fall due. add()
 * queues a deadline, the single timer runs for the oldest one, and writeDue() moves expired ones
 * into the socket's buffer. Both writeDue() and bytesWritten lead to checkRoom(), which ends a
 * pause. The two static counters are shared by all queues of the process.
 */
#include "NetPenReplyQueue.h"
#include "NetPenFrame.h"

#include <QAbstractSocket>
#include <QTimer>

std::atomic<int> NetPenReplyQueue::s_highest{0};
std::atomic<int> NetPenReplyQueue::s_paused{0};

NetPenReplyQueue::NetPenReplyQueue(QAbstractSocket* socket)
    : QObject(socket), m_socket(socket), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &NetPenReplyQueue::writeDue);
    connect(m_socket, &QAbstractSocket::bytesWritten, this, &NetPenReplyQueue::checkRoom);
}

NetPenReplyQueue::~NetPenReplyQueue()
{
    // s_paused outlives this queue, so a queue destroyed while paused must take its own share
    // back.
    setPaused(false);
}

void NetPenReplyQueue::add()
{
    if (m_closed)
        return;
    m_due.enqueue(QDeadlineTimer(kDelayMs, Qt::PreciseTimer));
    // Every delay is the same, so deadlines stay in order and a running timer already serves an
    // older reply.
    if (!m_timer->isActive())
        m_timer->start(kDelayMs);
    const int now = unread();
    int highest = s_highest.load(std::memory_order_relaxed);
    // On failure the exchange reloads `highest`, so the loop ends once another thread has stored a
    // value at least as high.
    while (now > highest && !s_highest.compare_exchange_weak(highest, now, std::memory_order_relaxed)) {
    }
}

bool NetPenReplyQueue::pauseIfFull()
{
    if (!m_paused && !m_closed && unread() >= kMaxReplies)
        setPaused(true);
    return m_paused;
}

int NetPenReplyQueue::unread() const
{
    // The socket's buffer holds nothing but replies.
    const qint64 size = NetPenFrame::macReply().size();
    // Rounded up, so a partly taken reply still counts: with 6-byte replies, 7 bytes left count as
    // 2.
    return m_due.size() + int((m_socket->bytesToWrite() + size - 1) / size);
}

void NetPenReplyQueue::close()
{
    m_closed = true;
    m_due.clear();
    m_timer->stop();
    setPaused(false);
}

int NetPenReplyQueue::highestUnread()
{
    return s_highest.load(std::memory_order_relaxed);
}

int NetPenReplyQueue::pausedQueues()
{
    return s_paused.load(std::memory_order_relaxed);
}

void NetPenReplyQueue::writeDue()
{
    // A timer may fire a little early: only replies whose full delay has passed go.
    int due = 0;
    while (!m_due.isEmpty() && m_due.head().hasExpired()) {
        m_due.dequeue();
        ++due;
    }
    // The socket may have closed before close() was called: it then takes nothing.
    if (due > 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->write(NetPenFrame::macReply().repeated(due));
    // At least 1 ms, since the remaining time may round down to 0.
    if (!m_due.isEmpty())
        m_timer->start(int(qMax<qint64>(1, m_due.head().remainingTime())));
    checkRoom();
}

void NetPenReplyQueue::checkRoom()
{
    if (m_paused && unread() <= kResumeReplies) {
        // Cleared before the signal, so a slot that calls pauseIfFull() at once sees the new
        // state.
        setPaused(false);
        emit sigRoom();
    }
}

void NetPenReplyQueue::setPaused(bool paused)
{
    if (paused == m_paused)
        return;
    m_paused = paused;
    s_paused.fetch_add(paused ? 1 : -1, std::memory_order_relaxed);
}
