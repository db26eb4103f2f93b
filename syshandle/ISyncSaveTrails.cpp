#include "ISyncSaveTrails.h"

#include "IVloStorage.h"

VLO_SINGLETON_INSTANTIATE(ISyncSaveTrails)

ISyncSaveTrails::ISyncSaveTrails() : QObject(nullptr) {}

ISyncSaveTrails::~ISyncSaveTrails()
{
    exitSaveThread();
}

void ISyncSaveTrails::saveNoteTrail(tagTrails*& trail)
{
    if (!trail)
        return;
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_running) {
        delete trail;
        return;
    }
    // A worker that could not be created is tried again with the next record; the queue keeps
    // the records meanwhile.
    if (!m_worker.isStarted())
        m_worker.start(&ISyncSaveTrails::trailsSaveThreadFun, this);
    // Counted before it becomes visible to the worker, so the count never dips to 0 early.
    ++m_pending;
    m_queue.push(trail);
}

unsigned ISyncSaveTrails::getTrailsSize()
{
    return m_pending.load();
}

void ISyncSaveTrails::exitSaveThread()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    while (tagTrails* trail = m_queue.takeFront())
        finishRecord(trail);
    m_running = false;
    // Wakes a worker waiting on the empty queue so it sees the cleared flag.
    m_queue.push(nullptr);
    m_worker.join();
}

void ISyncSaveTrails::trailsSaveThreadFun(void* argument)
{
    if (argument)
        static_cast<ISyncSaveTrails*>(argument)->trailsSaveFun();
}

void ISyncSaveTrails::trailsSaveFun()
{
    for (;;) {
        tagTrails* trail = nullptr;
        m_queue.pop(trail);
        if (trail) {
            // The result is not looked at: a record that cannot be stored is dropped, and the
            // engine keeps the error text.
            IVloStorage::instance()->saveSinglenTrail(trail);
            finishRecord(trail);
        } else if (!m_running) {
            return;
        }
    }
}

void ISyncSaveTrails::finishRecord(tagTrails* trail)
{
    delete trail;
    --m_pending;
}
