#pragma once

#include "BlockingQueue.h"
#include "Singleton.h"
#include "ThreadHandle.h"
#include "VloStorageDefine.h"
#include "VloSysHandleGlobal.h"

#include <QObject>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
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
    // What a worker asked to finish does last, once every record handed over is stored.
    enum FinishStep
    {
        KeepTrails,
        // Empties the trails table (the lesson has closed).
        EmptyTrails,
    };

    // Takes the record over and queues it; the first call starts the worker. A null record is
    // ignored. After a stop, and after finishSaveThread until the worker has ended, a record is
    // freed at once, unsaved.
    void saveNoteTrail(tagTrails*& trail);
    // Records handed over and not yet finished: the queued ones plus the batch being stored. 0
    // means every record handed over has been stored.
    unsigned getTrailsSize();
    // Stops the worker for good: frees the queued records unsaved, lets the batch being stored
    // finish and waits for the worker to end. Safe to call more than once.
    void exitSaveThread();
    // The same, waiting at most `bound` for the worker to end. False when it has not ended then
    // (held up in the database): it ends by itself once its batch is done, and the storage engine
    // must stay until then.
    bool exitSaveThread(std::chrono::milliseconds bound);
    // Asks the worker to store every record handed over so far, then to take the last step, and
    // then to end; returns at once, without waiting for the database. Emptying the trails
    // starts a worker for it when none runs. True when there is nothing to wait for (no worker
    // to store or empty anything); otherwise sigSaveThreadEnded follows once the worker has
    // ended. A record handed over after that end starts a new worker. When the worker the
    // emptying needs cannot be started, the log says so and the result is false with no signal
    // to follow: isFinishing() is false then.
    bool finishSaveThread(FinishStep last = KeepTrails);
    // True from finishSaveThread until its worker has ended.
    bool isFinishing();
    // True while a worker thread runs: after a stop that ran out of time, it is still inside the
    // storage engine.
    bool isWorkerRunning();

    static void trailsSaveThreadFun(void* argument);

signals:
    // A record could not be stored, for the database's reason (a full disk: "database or disk is
    // full"). Emitted on the worker thread, once per such record.
    void sigTrailNotStored(const QString& reason);
    // The worker asked to finish has stored its records, taken its last step and ended. Emitted
    // on the worker thread.
    void sigSaveThreadEnded();

protected:
    ISyncSaveTrails();
    // Stops the worker first, so it never outlives the object.
    ~ISyncSaveTrails() override;

private:
    // Without a bound when `bound` is null.
    bool stop(const std::chrono::milliseconds* bound);
    void trailsSaveFun();
    // Whether the worker ends now; takes the last step of a finish on the way.
    bool workerEnds();
    // Under m_stateMutex: joins an ended worker and starts a new one, clearing the finish.
    void startWorker();
    void emptyTrails();
    std::string storageError();
    void storeBatch(const std::vector<tagTrails*>& batch);
    void reportFailure(const tagTrails& trail);
    void finishRecord(tagTrails* trail);

    // Bounds how long one batch holds the engine's lock, which the GUI thread shares.
    static constexpr std::size_t kMaxBatch = 64;

    // Orders hand-overs against stopping and finishing; the worker never takes it.
    std::mutex m_stateMutex;
    ThreadHandle m_worker;
    BlockingQueue<tagTrails*> m_queue;
    std::atomic<bool> m_running{true};
    // Set by finishSaveThread; the worker ends once the queue is empty.
    std::atomic<bool> m_finishing{false};
    std::atomic<bool> m_emptyTrails{false};
    // The worker's decision to end against a finish request arriving at that moment, and its end
    // for a bounded stop.
    std::mutex m_endMutex;
    std::condition_variable m_ended;
    bool m_workerEnded = false;
    std::atomic<unsigned> m_pending{0};
};

VLO_SINGLETON_EXTERN(ISyncSaveTrails)
