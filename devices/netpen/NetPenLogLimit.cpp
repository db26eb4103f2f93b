#include "NetPenLogLimit.h"

#include <QTimer>

NetPenLogLimit::NetPenLogLimit(QObject* parent) : QObject(parent), m_window(new QTimer(this))
{
    m_window->setSingleShot(true);
    m_window->setInterval(kWindowMs);
    connect(m_window, &QTimer::timeout, this, &NetPenLogLimit::flush);
}

bool NetPenLogLimit::admit()
{
    // A second begins with the first group after a quiet spell.
    if (!m_window->isActive())
        m_window->start();
    if (m_admitted < kGroupsPerSecond) {
        ++m_admitted;
        return true;
    }
    ++m_leftOut;
    return false;
}

void NetPenLogLimit::flush()
{
    m_window->stop();
    const int leftOut = m_leftOut;
    m_admitted = 0;
    m_leftOut = 0;
    if (leftOut > 0)
        emit sigLeftOut(leftOut);
}
