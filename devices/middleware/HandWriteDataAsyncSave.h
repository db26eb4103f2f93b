#pragma once

#include "BridgemodGlobal.h"
#include "Singleton.h"

#include <QObject>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class HandwritingPageSet;
class WorkThreadPool;

// Writes the students' handwriting files in the background on three worker threads, so the
// caller only copies the text and queues it.
//
// One file per (knowledge point, pen) holds all of that pen's pages: each queued text is one
// page {"Trace":[...]}, and the file is rewritten with the strokes of every page queued for it
// so far, in page order. Writes to one file are serialised and go through a temporary file that
// is renamed into place, so the file always holds one whole text. The writer remembers the pages
// of the last few knowledge points (and of any file with a task still queued); a page of an
// older one starts its file afresh.
//
// The file is "0000" followed by the JSON text, at
// <application folder>/storage/<K & 31>/<K & 224>/<K>_<D>.tmp. A file or folder that cannot be
// written is logged as an error line naming the file and the system's reason; the code goes to
// the debug output too ("save file error!! " and the code).
//
// A caller that must know when a round's files are done queues all of them, then seals the
// round: sigRoundWritten comes once every task queued for the knowledge point before the seal has
// run, however often the queue ran empty in between; waitForKnowledgePoint with no wait then
// names the files that are not whole.
class BRIDGEMOD_EXPORT HandWriteDataAsyncSave : public QObject, public Singleton<HandWriteDataAsyncSave>
{
    Q_OBJECT
    friend class Singleton<HandWriteDataAsyncSave>;

public:
    static constexpr int kWorkerCount = 3;
    static constexpr int kRememberedKnowledgePoints = 4;

    // Result codes of a file write.
    enum
    {
        WriteOk = 0,
        WriteEmptyOrNoRoot = -1001,  // empty text, or the "storage" folder cannot be made
        WriteNoFirstFolder = -1006,  // the K & 31 folder cannot be made
        WriteNoSecondFolder = -1007, // the K & 224 folder cannot be made
        WriteFileFailed = -1010,     // the file cannot be written whole
        WriteOtherFailure = -1019,   // the text is not handwriting JSON, or out of memory
    };

    // Queues page `page` of the pen's writing; a page queued again replaces the earlier text.
    void addTask(int knowledgeId, int deviceId, int page, const std::string& json);
    // Queues the page after the last one queued for (knowledgeId, deviceId): for callers that
    // queue a pen's pages once, in page order.
    void addTask(int knowledgeId, int deviceId, const std::string& json);
    // Tasks waiting to be run.
    unsigned getTaskSize();

    // What a stop within a bound left behind.
    struct Stopped
    {
        // No worker of the writer runs any more, not even one given up on by an earlier stop:
        // the process may tear down what they use.
        bool allWorkersEnded = true;
        // The files not written: dropped from the queue, or whose write had not ended in time.
        QStringList givenUp;
    };

    // Writes every queued task, then stops the workers; returns when all files are written. A
    // task queued later starts new workers.
    void uninit();
    // The same for at most `timeoutMs`, whatever the disk does. The files not written by then
    // are given up: what is still queued is dropped, a write under way is no longer waited for
    // (it still goes to a temporary file, so no file is left half written under its name), and
    // one log line names them. A write given up on may end just after the bound, so that
    // nothing is left to name while its worker still runs: only allWorkersEnded says whether
    // one does.
    Stopped uninit(int timeoutMs);
    // Ends the round of the knowledge point: the tasks queued for it so far are its files.
    // Returns the round's id, which sigRoundWritten carries once they have all run.
    quint64 sealRound(int knowledgeId);
    // Waits up to `timeoutMs` until every task queued so far for the knowledge point has run.
    // Returns the paths of its files that are not in place whole: still queued, or whose last
    // write failed. Empty when every file was written and renamed into place.
    QStringList waitForKnowledgePoint(int knowledgeId, int timeoutMs);
    // Removes the temporary files that writes cut short by a crash left beside the handwriting
    // files of the application folder; returns how many. Only while no writer runs.
    static int removeLeftovers();

    // Runs one queued task on a worker and frees it.
    static void saveData(void* task);
    // Writes "0000" + json to the file of (knowledgeId, deviceId), making its folders.
    static int writeStudentHandwriteData(int knowledgeId, int deviceId, const std::string& json);

signals:
    // Every task of the sealed round has run. Emitted on a worker thread, or within sealRound
    // when none was left: connect queued.
    void sigRoundWritten(quint64 round);

protected:
    HandWriteDataAsyncSave();
    ~HandWriteDataAsyncSave() override;

private:
    struct FileRecord
    {
        std::shared_ptr<HandwritingPageSet> pages;
        int lastPage = 0;
        // Tasks queued and not yet run, and the code of the last write that ran: that write
        // held every page set before it, so it alone tells whether the file is whole.
        int pending = 0;
        int lastCode = WriteOk;
    };

    // A sealed round whose tasks have not all run: those of its knowledge point queued up to
    // sequence number `sealedAt`.
    struct Round
    {
        quint64 id;
        int knowledgeId;
        uint64_t sealedAt;
        int remaining;
    };

    void queue(int knowledgeId, int deviceId, int page, const std::string& json);
    void rememberKnowledgePoint(int knowledgeId);
    // Records the result of the task queued as `sequence`; returns the rounds it completed.
    std::vector<quint64> taskDone(int knowledgeId, int deviceId, uint64_t sequence, int code);
    bool hasQueuedTasksLocked(int knowledgeId) const;
    // Names the files still pending in one log line after a stop that ran out; returns their paths.
    QStringList logFilesGivenUp(int timeoutMs);

    std::mutex m_mutex;
    std::condition_variable m_taskDone;
    std::unique_ptr<WorkThreadPool> m_pool;
    // Pools whose workers a bounded stop gave up on, until those have ended.
    std::vector<std::unique_ptr<WorkThreadPool>> m_givenUpPools;
    std::map<std::pair<int, int>, FileRecord> m_files;
    std::deque<int> m_recentKnowledge;
    std::vector<Round> m_rounds;
    uint64_t m_sequence = 0;
    quint64 m_lastRound = 0;
};

VLO_SINGLETON_EXTERN(HandWriteDataAsyncSave)
