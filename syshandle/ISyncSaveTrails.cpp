#include "ISyncSaveTrails.h"

#include "CStorageInterface.h"
#include "IVloStorage.h"
#include "VloLog.h"

#include <string>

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
    std::vector<tagTrails*> batch;
    batch.reserve(kMaxBatch);
    for (;;) {
        tagTrails* first = nullptr;
        m_queue.pop(first);
        if (!first) {
            if (!m_running)
                return;
            continue;
        }
        // Whatever else is queued by now joins the batch. A null taken here is the wake-up of
        // exitSaveThread, which cleared the running flag before pushing it: checked below.
        batch.push_back(first);
        while (batch.size() < kMaxBatch) {
            tagTrails* next = m_queue.takeFront();
            if (!next)
                break;
            batch.push_back(next);
        }
        storeBatch(batch);
        batch.clear();
        if (!m_running)
            return;
    }
}

void ISyncSaveTrails::storeBatch(const std::vector<tagTrails*>& batch)
{
    IVloStorage* storage = IVloStorage::instance();
    const std::vector<const tagTrails*> records(batch.begin(), batch.end());
    if (storage->saveTrailBatch(records)) {
        for (tagTrails* trail : batch)
            finishRecord(trail);
        return;
    }
    // The transaction was rolled back as a whole: each record is tried again on its own, so one
    // that cannot be stored costs only itself.
    for (tagTrails* trail : batch) {
        if (!storage->saveSinglenTrail(trail))
            reportFailure(*trail);
        finishRecord(trail);
    }
}

void ISyncSaveTrails::reportFailure(const tagTrails& trail)
{
    CStorageInterface* engine = IVloStorage::instance()->getStorageEngine();
    const std::string reason = engine ? engine->getErrorInfo() : std::string("no storage engine");
    VloLog::instance()->logError(
        "trail not stored in storage.dat (note %d, page %d, operation %d, key %u): %s", trail.Note_ID,
        trail.Page_Index, trail.Trail_Operation, trail.Trail_Unique, reason.c_str());
    emit sigTrailNotStored(QString::fromStdString(reason));
}

void ISyncSaveTrails::finishRecord(tagTrails* trail)
{
    delete trail;
    --m_pending;
}
