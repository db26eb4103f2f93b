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
    if (!m_running || (m_finishing && !m_workerEnded)) {
        delete trail;
        return;
    }
    if (m_finishing) {
        m_worker.join();
        m_finishing = false;
        m_workerEnded = false;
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
    // A wake-up left by finishSaveThread may stand between records.
    for (std::size_t queued = m_queue.size(); queued > 0; --queued) {
        if (tagTrails* trail = m_queue.takeFront())
            finishRecord(trail);
    }
    m_running = false;
    // Wakes a worker waiting on the empty queue so it sees the cleared flag.
    m_queue.push(nullptr);
    m_worker.join();
}

bool ISyncSaveTrails::finishSaveThread()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_running)
        return true;
    m_finishing = true;
    if (!m_worker.isStarted() || m_workerEnded) {
        m_workerEnded = true;
        return true;
    }
    // Wakes a worker waiting on the empty queue so it sees the request.
    m_queue.push(nullptr);
    return false;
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
        // A null is a wake-up: exitSaveThread's or finishSaveThread's, each of which set its
        // flag before pushing it; both are checked below.
        tagTrails* first = nullptr;
        m_queue.pop(first);
        if (first) {
            // Whatever else is queued by now joins the batch.
            batch.push_back(first);
            while (batch.size() < kMaxBatch) {
                tagTrails* next = m_queue.takeFront();
                if (!next)
                    break;
                batch.push_back(next);
            }
            storeBatch(batch);
            batch.clear();
        }
        if (!m_running)
            return;
        // While finishing nothing new is queued, so an empty queue means all is stored.
        if (m_finishing && m_queue.size() == 0) {
            m_workerEnded = true;
            emit sigSaveThreadEnded();
            return;
        }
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
