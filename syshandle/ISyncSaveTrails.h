#pragma once

#include "BlockingQueue.h"
#include "Singleton.h"
#include "ThreadHandle.h"
#include "VloStorageDefine.h"
#include "VloSysHandleGlobal.h"

#include <QObject>

#include <atomic>
#include <mutex>
#include <vector>

// Stores the board's trail records on a worker thread of its own, in the order they were handed
// over, so the thread that hands them over never waits for the database. What is queued when the
// worker comes for it is stored as one batch in one transaction; when that fails, the batch is
// stored again record by record, so a record that cannot be stored loses only itself (and is
// logged and reported with sigTrailNotStored). Each record belongs to this object from the
// hand-over on and is freed once its own result is known.
class VLO_SYSHANDLE_EXPORT ISyncSaveTrails : public QObject, public Singleton<ISyncSaveTrails>
{
    Q_OBJECT
    friend class Singleton<ISyncSaveTrails>;

public:
    // Takes the record over and queues it; the first call starts the worker. A null record is
    // ignored. After exitSaveThread, and after finishSaveThread until the worker has ended, a
    // record is freed at once, unsaved.
    void saveNoteTrail(tagTrails*& trail);
    // Records handed over and not yet finished: the queued ones plus the batch being stored. 0
    // means every record handed over has been stored.
    unsigned getTrailsSize();
    // Stops the worker for good: frees the queued records unsaved, lets the batch being stored
    // finish and waits for the worker to end. Safe to call more than once.
    void exitSaveThread();
    // Asks the worker to store every record handed over so far and then to end; returns at once.
    // True when no worker runs, so there is nothing to wait for; otherwise sigSaveThreadEnded
    // follows once it has ended. A record handed over after that end starts a new worker.
    bool finishSaveThread();

    static void trailsSaveThreadFun(void* argument);

signals:
    // A record could not be stored, for the database's reason (a full disk: "database or disk is
    // full"). Emitted on the worker thread, once per such record.
    void sigTrailNotStored(const QString& reason);
    // The worker asked to finish has stored its records and ended. Emitted on the worker thread.
    void sigSaveThreadEnded();

protected:
    ISyncSaveTrails();
    // Stops the worker first, so it never outlives the object.
    ~ISyncSaveTrails() override;

private:
    void trailsSaveFun();
    void storeBatch(const std::vector<tagTrails*>& batch);
    void reportFailure(const tagTrails& trail);
    void finishRecord(tagTrails* trail);

    // Bounds how long one batch holds the engine's lock, which the GUI thread shares.
    static constexpr std::size_t kMaxBatch = 64;

    // Orders hand-overs against stopping; the worker never takes it.
    std::mutex m_stateMutex;
    ThreadHandle m_worker;
    BlockingQueue<tagTrails*> m_queue;
    std::atomic<bool> m_running{true};
    // Set by finishSaveThread; the worker ends once the queue is empty.
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_workerEnded{false};
    std::atomic<unsigned> m_pending{0};
};

VLO_SINGLETON_EXTERN(ISyncSaveTrails)
