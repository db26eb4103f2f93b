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
    const bool runs = isWorkerRunning();
    if (!m_running || (m_finishing && runs)) {
        delete trail;
        return;
    }
    // A worker that ended after a finish, or could not be created, is replaced; the queue keeps
    // the records meanwhile.
    if (!runs)
        startWorker();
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
    stop(nullptr);
}

bool ISyncSaveTrails::exitSaveThread(std::chrono::milliseconds bound)
{
    return stop(&bound);
}

bool ISyncSaveTrails::stop(const std::chrono::milliseconds* bound)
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
    {
        std::unique_lock<std::mutex> end(m_endMutex);
        const auto ended = [this] { return m_workerEnded || !m_worker.isStarted(); };
        if (!bound)
            m_ended.wait(end, ended);
        else if (!m_ended.wait_for(end, *bound, ended))
            return false;
    }
    m_worker.join();
    return true;
}

bool ISyncSaveTrails::finishSaveThread(FinishStep last)
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    if (!m_running)
        return true;
    {
        std::lock_guard<std::mutex> end(m_endMutex);
        if (m_worker.isStarted() && !m_workerEnded) {
            // The worker decides to end under the same lock, so it sees this request.
            if (last == EmptyTrails)
                m_emptyTrails = true;
            m_finishing = true;
            // Wakes a worker waiting on the empty queue so it sees the request.
            m_queue.push(nullptr);
            return false;
        }
    }
    if (last == KeepTrails)
        return true;
    // The table is emptied on a worker too: the database may keep anyone waiting.
    startWorker();
    if (!m_worker.isStarted()) {
        VloLog::instance()->logError(
            "the trail-save thread could not be started: the trails are not emptied");
        return false;
    }
    m_emptyTrails = true;
    m_finishing = true;
    m_queue.push(nullptr);
    return false;
}

bool ISyncSaveTrails::isFinishing()
{
    std::lock_guard<std::mutex> lock(m_stateMutex);
    return m_finishing && isWorkerRunning();
}

bool ISyncSaveTrails::isWorkerRunning()
{
    std::lock_guard<std::mutex> end(m_endMutex);
    return m_worker.isStarted() && !m_workerEnded;
}

void ISyncSaveTrails::startWorker()
{
    m_worker.join();
    m_finishing = false;
    m_emptyTrails = false;
    {
        std::lock_guard<std::mutex> end(m_endMutex);
        m_workerEnded = false;
    }
    m_worker.start(&ISyncSaveTrails::trailsSaveThreadFun, this);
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
    while (!workerEnds()) {
        // A null is a wake-up, pushed by a stop or a finish after setting its flag: workerEnds
        // looks at that next.
        tagTrails* first = nullptr;
        m_queue.pop(first);
        if (!first)
            continue;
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
}

bool ISyncSaveTrails::workerEnds()
{
    for (;;) {
        std::unique_lock<std::mutex> end(m_endMutex);
        const bool stopped = !m_running;
        if (!stopped) {
            // While finishing nothing new is queued, so an empty queue means all is stored.
            if (!m_finishing || m_queue.size() != 0)
                return false;
            if (m_emptyTrails.exchange(false)) {
                end.unlock();
                emptyTrails();
                continue;
            }
        }
        m_workerEnded = true;
        end.unlock();
        m_ended.notify_all();
        if (!stopped)
            emit sigSaveThreadEnded();
        return true;
    }
}

void ISyncSaveTrails::emptyTrails()
{
    if (!IVloStorage::instance()->deleteTrails())
        VloLog::instance()->logError("trails not emptied in storage.dat: %s", storageError().c_str());
}

std::string ISyncSaveTrails::storageError()
{
    CStorageInterface* engine = IVloStorage::instance()->getStorageEngine();
    return engine ? engine->getErrorInfo() : std::string("no storage engine");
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
    const std::string reason = storageError();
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
