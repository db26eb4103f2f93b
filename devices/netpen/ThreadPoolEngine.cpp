#include "ThreadPoolEngine.h"
#include "ThreadPoolEngine_p.h"

#include <QThread>

#include <malloc.h>

namespace {

// glibc gives each new thread an arena of its own, up to eight a core, and an arena keeps what its
// thread freed for that thread's later use. The pool's threads are started again for each new
// connection and serve connections that each hold up to a frame's buffer and a socket's read
// buffer: under connections that come and go without end, every one of them would keep its own
// high-water mark, and the process would grow with the pool's size. Few arenas shared by all
// threads reuse one another's free memory instead; the locking they share costs little beside
// a connection's system calls. The limit holds for the whole process, so a host that set its own
// (MALLOC_ARENA_MAX) keeps it.
constexpr int kMallocArenas = 2;

void limitMallocArenas()
{
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, kMallocArenas);
}

} // namespace

ThreadPoolEngine::ThreadPoolEngine(int size) : d(new ThreadPoolEnginePrivate)
{
    limitMallocArenas();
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
