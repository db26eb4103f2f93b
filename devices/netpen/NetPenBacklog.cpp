#include "NetPenBacklog.h"
#include "NetPenHostQueue.h"

#include <QMetaObject>
#include <QObject>

NetPenBacklog::NetPenBacklog(NetPenHostQueue* queue, QObject* resumer, const char* resumeSlot)
    : m_queue(queue), m_resumer(resumer), m_resumeSlot(resumeSlot)
{
}

bool NetPenBacklog::tryHand(bool first, int signalCount)
{
    // The check and the count under one lock: connections that hand at once cannot pass the
    // queue's bound together, and a host that drains the backlog between the check and the pause
    // would otherwise never resume the connection.
    QMutexLocker locker(&m_queue->m_mutex);
    const int queued = m_queue->m_signals + signalCount;
    const bool full = first ? queued > NetPenHostQueue::kMaxSignals + NetPenHostQueue::kFirstSignals
                            : (m_signals > 0 && m_signals + signalCount > kMaxSignals) ||
                                  queued > NetPenHostQueue::kMaxSignals;
    if (full) {
        m_paused = true;
        m_queue->m_paused.insert(this);
        return false;
    }
    m_signals += signalCount;
    m_queue->m_signals += signalCount;
    m_frames.enqueue(signalCount);
    return true;
}

void NetPenBacklog::frameTaken()
{
    QMutexLocker locker(&m_queue->m_mutex);
    const int signalCount = m_frames.isEmpty() ? 0 : m_frames.dequeue();
    m_signals -= signalCount;
    m_queue->m_signals -= signalCount;
    if (m_paused && mayResume())
        resume();
    if (m_queue->m_signals > NetPenHostQueue::kResumeSignals)
        return;
    // The queue has room again: every connection that waited for it goes on, unless it still
    // waits for its own frames.
    const QSet<NetPenBacklog*> paused = m_queue->m_paused;
    for (NetPenBacklog* backlog : paused) {
        if (backlog->mayResume())
            backlog->resume();
    }
}

void NetPenBacklog::detach()
{
    QMutexLocker locker(&m_queue->m_mutex);
    m_resumer = nullptr;
    m_paused = false;
    m_queue->m_paused.remove(this);
}

bool NetPenBacklog::mayResume() const
{
    return m_signals <= kResumeSignals && m_queue->m_signals <= NetPenHostQueue::kResumeSignals;
}

void NetPenBacklog::resume()
{
    m_paused = false;
    m_queue->m_paused.remove(this);
    // The resumer is alive while the lock is held: detach() takes it before it goes.
    if (m_resumer)
        QMetaObject::invokeMethod(m_resumer, m_resumeSlot, Qt::QueuedConnection);
}
