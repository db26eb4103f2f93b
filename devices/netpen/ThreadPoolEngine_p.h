/*
 * Holds the pool's threads; each index is either free or used.
 */
#pragma once

#include <QList>
#include <QVector>

class QThread;

class ThreadPoolEnginePrivate
{
public:
    QVector<QThread*> threads;
    QList<int> freeList;
    QList<int> usedList;
};
