/*
 * Only construction is here; NetPenBacklog does the counting under this object's lock.
 */
#include "NetPenHostQueue.h"

NetPenHostQueue::NetPenHostQueue(QObject* parent) : QObject(parent) {}
