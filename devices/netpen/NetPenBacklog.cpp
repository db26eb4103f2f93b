#include "NetPenBacklog.h"

#include <QMetaObject>
#include <QObject>

std::atomic<int> NetPenBacklog::s_highest{0};

NetPenBacklog::NetPenBacklog(QObject* resumer, const char* resumeSlot)
    : m_resumer(resumer), m_resumeSlot(resumeSlot)
{
}

bool NetPenBacklog::pauseIfFull()
{
    // Under the lock with frameTaken(): a host that drains the backlog between the check and
    // the pause would otherwise never resume the connection.
    QMutexLocker locker(&m_mutex);
    m_paused = m_frames >= kMaxFrames;
    return m_paused;
}

void NetPenBacklog::frameHanded()
{
    int frames = 0;
    {
        QMutexLocker locker(&m_mutex);
        frames = ++m_frames;
    }
    int highest = s_highest.load(std::memory_order_relaxed);
    while (frames > highest && !s_highest.compare_exchange_weak(highest, frames, std::memory_order_relaxed)) {
    }
}

void NetPenBacklog::frameTaken()
{
    QMutexLocker locker(&m_mutex);
    --m_frames;
    if (!m_paused || m_frames > kResumeFrames)
        return;
    m_paused = false;
    // The resumer is alive while the lock is held: detach() takes it before it goes.
    if (m_resumer)
        QMetaObject::invokeMethod(m_resumer, m_resumeSlot, Qt::QueuedConnection);
}

void NetPenBacklog::detach()
{
    QMutexLocker locker(&m_mutex);
    m_resumer = nullptr;
}

int NetPenBacklog::highestBacklog()
{
    return s_highest.load(std::memory_order_relaxed);
}
