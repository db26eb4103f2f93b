#include "NetPenLogLimit.h"

#include <QTimer>

NetPenLogLimit::NetPenLogLimit(int groupsPerSecond, QObject* parent)
    : QObject(parent), m_groupsPerSecond(groupsPerSecond), m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    // A second is never cut short.
    m_window->setTimerType(Qt::PreciseTimer);
    m_window->setInterval(kWindowMs);
    connect(m_window, &QTimer::timeout, this, &NetPenLogLimit::flush);
}

bool NetPenLogLimit::admit()
{
    bool start = false;
    bool admitted = false;
    {
        QMutexLocker locker(&m_mutex);
        // A second begins with the first group after a quiet spell.
        start = !m_windowOpen;
        m_windowOpen = true;
        admitted = m_admitted < m_groupsPerSecond;
        if (admitted)
            ++m_admitted;
        else
            ++m_leftOut;
    }
    if (start) {
        // The timer runs on the limit's thread; from another thread it starts a little later,
        // which makes the second longer, never shorter.
        QMetaObject::invokeMethod(this, &NetPenLogLimit::startWindow);
    }
    return admitted;
}

void NetPenLogLimit::flush()
{
    m_window->stop();
    int leftOut = 0;
    {
        QMutexLocker locker(&m_mutex);
        leftOut = m_leftOut;
        m_windowOpen = false;
        m_admitted = 0;
        m_leftOut = 0;
    }
    if (leftOut > 0)
        emit sigLeftOut(leftOut);
}

void NetPenLogLimit::startWindow()
{
    // A flush() since the call was queued has ended that second already.
    QMutexLocker locker(&m_mutex);
    if (m_windowOpen && !m_window->isActive())
        m_window->start();
}
