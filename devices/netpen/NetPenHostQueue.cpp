#include "NetPenHostQueue.h"

NetPenHostQueue::NetPenHostQueue(QObject* parent) : QObject(parent) {}

int NetPenHostQueue::signalCount() const
{
    QMutexLocker locker(&m_mutex);
    return m_signals;
}
