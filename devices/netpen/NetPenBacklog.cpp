#include "NetPenBacklog.h"

#include <QMetaObject>
#include <QObject>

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
    QMutexLocker locker(&m_mutex);
    ++m_frames;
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
