#include "ThreadPoolEngine.h"
#include "ThreadPoolEngine_p.h"

#include <QThread>

ThreadPoolEngine::ThreadPoolEngine(int size) : d(new ThreadPoolEnginePrivate)
{
    for (int index = 0; index < size; ++index) {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("netpen-%1").arg(index));
        d->threads.append(thread);
        d->freeList.append(index);
    }
}

ThreadPoolEngine::~ThreadPoolEngine()
{
    for (QThread* thread : qAsConst(d->threads)) {
        thread->quit();
        thread->wait();
        delete thread;
    }
}

int ThreadPoolEngine::size() const
{
    return d->threads.size();
}

int ThreadPoolEngine::freeCount() const
{
    return d->freeList.size();
}

int ThreadPoolEngine::usedCount() const
{
    return d->usedList.size();
}

int ThreadPoolEngine::take()
{
    if (d->freeList.isEmpty())
        return -1;
    const int index = d->freeList.takeFirst();
    d->usedList.append(index);
    return index;
}

void ThreadPoolEngine::release(int index)
{
    if (d->usedList.removeOne(index))
        d->freeList.append(index);
}

QThread* ThreadPoolEngine::thread(int index) const
{
    return d->threads.value(index);
}
