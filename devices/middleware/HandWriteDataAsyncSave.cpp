/*
 * Queues handwriting pages and writes each knowledge point and device pair to its own file on pool
 * threads. queue() numbers the page, counts it as pending and pushes a task; saveData() merges it
 * into the file's shared page set, rewrites the whole file and reports to taskDone(). That lowers
 * the pending counts which sealRound(), waitForKnowledgePoint() and logFilesGivenUp() read.
 * m_mutex guards the records, rounds and pool pointers, and is taken after a file lock, never
 * before one.
 */
#include "HandWriteDataAsyncSave.h"

#include "HandwritingPageSet.h"
#include "VloAppDir.h"
#include "VloHandwritingPath.h"
#include "VloLog.h"
#include "WorkThreadPool.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <new>
#include <sys/stat.h>

VLO_SINGLETON_INSTANTIATE(HandWriteDataAsyncSave)

namespace {

// One page on its way to a worker. saveData() deletes it after running it; a task the pool drops
// goes to dropTask() instead.
struct HandwriteTask
{
    HandWriteDataAsyncSave* owner;
    int knowledgeId;
    int deviceId;
    int page;
    // Rises across all files, not per file, so one number can mark the moment a round was sealed.
    uint64_t sequence;
    std::string json;
    // Holding this pointer raises the use count above 1, which keeps the file's record in m_files.
    std::shared_ptr<HandwritingPageSet> pages;
};

// Two workers never make the same folder at once.
std::mutex s_folderMutex;

// One lock per file would grow without bound; files that share a stripe merely wait for each
// other.
constexpr size_t kFileLockStripes = 64;
std::mutex s_fileLocks[kFileLockStripes];

// Picks the stripe from both ids. The unsigned cast stops a negative device id from overwriting
// the knowledge point's upper half. Where std::hash returns the integer itself, as in libstdc++,
// devices 5 and 69 share stripe 5.
std::mutex& fileLock(int knowledgeId, int deviceId)
{
    const size_t hash =
        std::hash<long long>()((static_cast<long long>(knowledgeId) << 32) ^ unsigned(deviceId));
    return s_fileLocks[hash % kFileLockStripes];
}

// On failure `reason` gets the system's text.
bool makeFolder(const QString& path, QString& reason)
{
    // Creates one level only, so parents must be made first; a folder that already exists counts
    // as success.
    if (QFileInfo(path).isDir())
        return true;
    if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
        return true;
    // Saved at once, because the QFileInfo check below may change errno.
    const int error = errno;
    // Another process can create the folder between the first check and mkdir.
    if (error == EEXIST && QFileInfo(path).isDir())
        return true;
    reason = QString::fromLocal8Bit(std::strerror(error));
    return false;
}

// A full disk or a folder without rights loses the student's writing: the log says which file
// and why, not only the code.
int reportFailure(int code, const QString& path, const QString& reason)
{
    VloLog::instance()->logError("handwriting file %s not written (%d): %s", qPrintable(path), code,
                                 qPrintable(reason));
    return code;
}

// Doesn't call taskDone(), so a dropped task's file keeps its pending count and shows up in
// logFilesGivenUp().
void dropTask(void* task)
{
    delete static_cast<HandwriteTask*>(task);
}

} // namespace

HandWriteDataAsyncSave::HandWriteDataAsyncSave()
    : QObject(nullptr), m_pool(new WorkThreadPool(kWorkerCount, dropTask))
{
}

HandWriteDataAsyncSave::~HandWriteDataAsyncSave()
{
    uninit();
}

void HandWriteDataAsyncSave::addTask(int knowledgeId, int deviceId, int page, const std::string& json)
{
    queue(knowledgeId, deviceId, page, json);
}

// Page 0 asks queue() for the number after the file's highest page.
void HandWriteDataAsyncSave::addTask(int knowledgeId, int deviceId, const std::string& json)
{
    queue(knowledgeId, deviceId, 0, json);
}

// The caller holds m_mutex. A knowledge point already listed keeps its place, so the list drops
// the one that arrived first, not the one used least recently.
void HandWriteDataAsyncSave::rememberKnowledgePoint(int knowledgeId)
{
    const auto recent = [this](int k) {
        return std::find(m_recentKnowledge.begin(), m_recentKnowledge.end(), k) != m_recentKnowledge.end();
    };
    if (recent(knowledgeId))
        return;
    m_recentKnowledge.push_back(knowledgeId);
    if (m_recentKnowledge.size() > size_t(kRememberedKnowledgePoints))
        m_recentKnowledge.pop_front();
    // A page set still held by a queued task stays, so that a later page of its file never
    // races an older write of a new set; tasks copy the pointer only under m_mutex.
    for (auto it = m_files.begin(); it != m_files.end();) {
        // A count of 1 means only the map holds the set, so no task is queued or running for it.
        const bool idle = it->second.pages.use_count() == 1;
        it = !recent(it->first.first) && idle ? m_files.erase(it) : std::next(it);
    }
}

// Everything from the page number to the push happens under one lock, so tasks enter the pool in
// sequence order and uninit() can't take the pool away in between.
void HandWriteDataAsyncSave::queue(int knowledgeId, int deviceId, int page, const std::string& json)
{
    auto* task = new HandwriteTask{this, knowledgeId, deviceId, page, 0, json, nullptr};
    std::lock_guard<std::mutex> lock(m_mutex);
    rememberKnowledgePoint(knowledgeId);
    FileRecord& file = m_files[std::make_pair(knowledgeId, deviceId)];
    if (!file.pages)
        file.pages = std::make_shared<HandwritingPageSet>();
    // After pages 1, 2 and 5, an unnumbered page becomes 6.
    if (task->page == 0)
        task->page = file.lastPage + 1;
    // Saving page 2 again after page 5 leaves this at 5, so the next unnumbered page can't
    // overwrite an existing one.
    file.lastPage = std::max(file.lastPage, task->page);
    task->sequence = ++m_sequence;
    task->pages = file.pages;
    ++file.pending;
    // uninit() leaves no pool; the next page starts a new one.
    if (!m_pool)
        m_pool.reset(new WorkThreadPool(kWorkerCount, dropTask));
    m_pool->push(saveData, task);
}

unsigned HandWriteDataAsyncSave::getTaskSize()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_pool ? m_pool->size() : 0;
}

void HandWriteDataAsyncSave::uninit()
{
    // Taken out under the lock but stopped without it: workers need m_mutex in taskDone(), so
    // waiting for them while holding it would deadlock.
    std::unique_ptr<WorkThreadPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool.swap(m_pool);
    }
    if (pool)
        pool->stop();
}

HandWriteDataAsyncSave::Stopped HandWriteDataAsyncSave::uninit(int timeoutMs)
{
    std::unique_ptr<WorkThreadPool> pool;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        pool.swap(m_pool);
    }
    Stopped stopped;
    // With no pool there is nothing to wait for, which counts as ended.
    const bool ended = !pool || pool->stop(timeoutMs);
    // Must run before the lock below, since it takes m_mutex itself and the mutex isn't recursive.
    if (!ended)
        stopped.givenUp = logFilesGivenUp(timeoutMs);
    std::lock_guard<std::mutex> lock(m_mutex);
    // Its workers may still be running, so the pool object has to stay alive.
    if (!ended)
        m_givenUpPools.push_back(std::move(pool));
    // Stopped again, a pool given up on waits for nothing: it tells whether its workers have
    // ended since.
    m_givenUpPools.erase(
        std::remove_if(m_givenUpPools.begin(), m_givenUpPools.end(),
                       [](const std::unique_ptr<WorkThreadPool>& given) { return given->stop(0); }),
        m_givenUpPools.end());
    // Also covers pools given up on by earlier calls, not just this one.
    stopped.allWorkersEnded = m_givenUpPools.empty();
    return stopped;
}

QStringList HandWriteDataAsyncSave::logFilesGivenUp(int timeoutMs)
{
    // The dropped tasks never ran and the stuck ones have not finished: both still count as
    // pending.
    QStringList givenUp;
    QStringList names;
    const QString appDir = VloAppDir::path();
    const QDir root(VloHandwritingPath::rootDir(appDir));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& file : m_files) {
            if (file.second.pending == 0)
                continue;
            givenUp << VloHandwritingPath::filePath(appDir, file.first.first, file.first.second);
            names << root.relativeFilePath(givenUp.last());
        }
    }
    VloLog::instance()->logError(
        "handwriting writer stopped after %d ms, %d files given up unwritten in %s: %s", timeoutMs,
        int(names.size()), qPrintable(root.path()), qPrintable(names.join(QLatin1Char(' '))));
    return givenUp;
}

// Marks the pages queued so far as one round and returns its id; sigRoundWritten follows once they
// have all been tried, even if some writes failed. With three tasks pending and the last sequence
// at 12, the round waits for three results, and task 13 doesn't count.
quint64 HandWriteDataAsyncSave::sealRound(int knowledgeId)
{
    quint64 id = 0;
    int remaining = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        id = ++m_lastRound;
        // The map is ordered by knowledge point, then device, so INT_MIN to INT_MAX spans every
        // device of this one.
        const auto first = m_files.lower_bound(std::make_pair(knowledgeId, INT_MIN));
        const auto last = m_files.upper_bound(std::make_pair(knowledgeId, INT_MAX));
        for (auto it = first; it != last; ++it)
            remaining += it->second.pending;
        if (remaining > 0)
            m_rounds.push_back(Round{id, knowledgeId, m_sequence, remaining});
    }
    // Nothing is pending, so no worker would ever report this round. The signal goes out on the
    // calling thread, before the caller has the id.
    if (remaining == 0)
        emit sigRoundWritten(id);
    return id;
}

// Runs on a pool thread. Each write holds the file's whole page set, not only this task's page.
void HandWriteDataAsyncSave::saveData(void* argument)
{
    auto* task = static_cast<HandwriteTask*>(argument);
    int code = WriteOk;
    std::vector<quint64> roundsWritten;
    {
        // The result is recorded before the file's lock goes: a later write of the file, and so
        // its result, always comes after this one's.
        std::lock_guard<std::mutex> lock(fileLock(task->knowledgeId, task->deviceId));
        try {
            if (task->json.empty())
                code = WriteEmptyOrNoRoot;
            else if (!task->pages->setPage(task->page, task->sequence, task->json))
                code = WriteOtherFailure;
            else
                code = writeStudentHandwriteData(task->knowledgeId, task->deviceId, task->pages->json());
        } catch (const std::bad_alloc&) {
            // Caught here so that taskDone() still runs; otherwise the pending count would never
            // fall and waiters would sit out their timeout.
            code = WriteOtherFailure;
        }
        roundsWritten = task->owner->taskDone(task->knowledgeId, task->deviceId, task->sequence, code);
    }
    if (code != WriteOk)
        qDebug("save file error!! %d", code);
    qDebug("save file nKnowledgeID = %d nDeviceID = %d", task->knowledgeId, task->deviceId);
    // Emitted on the worker thread with neither lock held, so a directly connected slot may queue
    // more pages.
    for (const quint64 round : roundsWritten)
        emit task->owner->sigRoundWritten(round);
    delete task;
}

std::vector<quint64> HandWriteDataAsyncSave::taskDone(int knowledgeId, int deviceId, uint64_t sequence,
                                                      int code)
{
    std::vector<quint64> written;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The record stays while a task holds its page set.
        const auto it = m_files.find(std::make_pair(knowledgeId, deviceId));
        if (it != m_files.end()) {
            --it->second.pending;
            // Only the latest result is kept, so a successful write clears an earlier failure.
            it->second.lastCode = code;
        }
        // A task queued after a round's seal is not one of its files.
        for (auto round = m_rounds.begin(); round != m_rounds.end();) {
            // The decrement comes last so that only tasks belonging to the round lower its count.
            if (round->knowledgeId == knowledgeId && sequence <= round->sealedAt && --round->remaining == 0) {
                written.push_back(round->id);
                round = m_rounds.erase(round);
            } else {
                ++round;
            }
        }
    }
    m_taskDone.notify_all();
    return written;
}

// The caller holds m_mutex.
bool HandWriteDataAsyncSave::hasQueuedTasksLocked(int knowledgeId) const
{
    const auto first = m_files.lower_bound(std::make_pair(knowledgeId, INT_MIN));
    const auto last = m_files.upper_bound(std::make_pair(knowledgeId, INT_MAX));
    return std::any_of(first, last, [](const auto& file) { return file.second.pending > 0; });
}

// Returns the paths still pending at the timeout or whose last write failed; an empty list means
// neither applies to any recorded file.
QStringList HandWriteDataAsyncSave::waitForKnowledgePoint(int knowledgeId, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto files = [this, knowledgeId] {
        return std::make_pair(m_files.lower_bound(std::make_pair(knowledgeId, INT_MIN)),
                              m_files.upper_bound(std::make_pair(knowledgeId, INT_MAX)));
    };
    m_taskDone.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this, knowledgeId] { return !hasQueuedTasksLocked(knowledgeId); });
    QStringList unwritten;
    const QString appDir = VloAppDir::path();
    // Looked up only after the wait, which releases the lock: records may have been added or
    // erased meanwhile.
    const auto range = files();
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second.pending > 0 || it->second.lastCode != WriteOk)
            unwritten << VloHandwritingPath::filePath(appDir, knowledgeId, it->first.second);
    }
    return unwritten;
}

// Deletes temporaries left by interrupted writes and returns how many went. A write in progress
// has a matching temporary too, so call this while no worker is writing.
int HandWriteDataAsyncSave::removeLeftovers()
{
    // QSaveFile's temporary: the file's name and six more characters after a dot.
    static const QRegularExpression temporary(QStringLiteral("^-?\\d+_-?\\d+\\.tmp\\.[A-Za-z0-9]{6}$"));
    int removed = 0;
    const QDir root(VloHandwritingPath::rootDir(VloAppDir::path()));
    const QDir::Filters folders = QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& first : root.entryList(folders)) {
        const QDir firstDir(root.filePath(first));
        for (const QString& second : firstDir.entryList(folders)) {
            QDir secondDir(firstDir.filePath(second));
            for (const QString& name : secondDir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                // 12_34.tmp.AbC123 matches and is removed; the finished file 12_34.tmp does not.
                if (!temporary.match(name).hasMatch())
                    continue;
                if (secondDir.remove(name))
                    ++removed;
                else
                    VloLog::instance()->logError("leftover handwriting temporary %s not removed",
                                                 qPrintable(secondDir.filePath(name)));
            }
        }
    }
    return removed;
}

// Replaces the whole file and returns a write code. saveData() calls it under the file's lock; the
// folder lock here covers only folder creation.
int HandWriteDataAsyncSave::writeStudentHandwriteData(int knowledgeId, int deviceId, const std::string& json)
{
    if (json.empty())
        return WriteEmptyOrNoRoot;
    try {
        const QString appDir = VloAppDir::path();
        const QString root = VloHandwritingPath::rootDir(appDir);
        const QString first = root + QLatin1Char('/') + VloHandwritingPath::firstFolder(knowledgeId);
        const QString second = first + QLatin1Char('/') + VloHandwritingPath::secondFolder(knowledgeId);
        const QString path = VloHandwritingPath::filePath(appDir, knowledgeId, deviceId);
        {
            std::lock_guard<std::mutex> lock(s_folderMutex);
            QString reason;
            if (!makeFolder(root, reason))
                return reportFailure(WriteEmptyOrNoRoot, path, reason);
            if (!makeFolder(first, reason))
                return reportFailure(WriteNoFirstFolder, path, reason);
            if (!makeFolder(second, reason))
                return reportFailure(WriteNoSecondFolder, path, reason);
        }

        // Four characters precede the JSON, so seven bytes of JSON make an 11-byte file.
        QByteArray content("0000");
        content.append(json.data(), int(json.size()));
        // The text goes to a temporary file beside it that replaces the file only once written
        // whole, so a failure leaves the earlier file (or none), never a part. Unbuffered, so a
        // short write is seen at once, with the failing call's errno: Qt gives a write that
        // stopped part way no reason of its own.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return reportFailure(WriteFileFailed, path, file.errorString());
        // Cleared so that a value left by an earlier call isn't logged as this write's reason.
        errno = 0;
        if (file.write(content) != content.size()) {
            const int error = errno;
            const QString reason =
                error != 0 ? QString::fromLocal8Bit(std::strerror(error)) : file.errorString();
            // Discards the temporary, so the earlier file stays in place.
            file.cancelWriting();
            return reportFailure(WriteFileFailed, path, reason);
        }
        // Only here does the new content take the file's name; until then readers see the earlier
        // file.
        if (!file.commit())
            return reportFailure(WriteFileFailed, path, file.errorString());
        return WriteOk;
    } catch (const std::bad_alloc&) {
        return WriteOtherFailure;
    }
}
