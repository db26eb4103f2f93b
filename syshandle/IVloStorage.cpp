/*
 * Forwards storage requests to the one engine set with setStorageEngine. A forwarding method holds
 * m_engineLock from reading the pointer until the engine has answered, so the engine cannot be
 * swapped or taken away in the middle of a call. Without an engine these methods report failure
 * and touch nothing. ISyncSaveTrails calls in from its worker thread, so a long batch there can
 * hold up setStorageEngine and takeStorageEngine.
 */
#include "IVloStorage.h"

#include "CHistoryStorageMgr.h"
#include "CStorageInterface.h"

#include <QDate>

VLO_SINGLETON_INSTANTIATE(IVloStorage)

namespace {
// Used both to parse and to print, so a day produced by nextDay has the same form as the one
// given.
const QString kDateFormat = QStringLiteral("yyyy-MM-dd");
// Database error code of the history queries, also given when no engine is set.
constexpr unsigned short kSubjectQueryError = 2;
} // namespace

// Takes the lock exclusively and without a time limit, so it waits for calls still running in the
// previous engine. That engine is only replaced here, not deleted.
void IVloStorage::setStorageEngine(CStorageInterface* engine)
{
    const std::lock_guard<std::shared_timed_mutex> lock(m_engineLock);
    m_engine = engine;
}

// The lock covers only the reading of the pointer. Work done later through the returned engine
// does not hold off takeStorageEngine.
CStorageInterface* IVloStorage::getStorageEngine()
{
    const Use use(m_engineLock);
    return m_engine;
}

bool IVloStorage::takeStorageEngine(std::chrono::milliseconds bound, CStorageInterface*& engine)
{
    // Waits at most bound for running calls to leave the engine. On a timeout both engine and
    // m_engine stay as they were, so the caller can try again.
    std::unique_lock<std::shared_timed_mutex> lock(m_engineLock, bound);
    if (!lock.owns_lock())
        return false;
    engine = m_engine;
    // Cleared under the same lock, so later calls find no engine and fail, and the caller holds a
    // pointer that no forwarding call is still using. The pointer handed out is null when no
    // engine was set.
    m_engine = nullptr;
    return true;
}

bool IVloStorage::createNote(tagNote& note)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    // The null test comes first, so a missing engine gives false without a call. The other
    // forwarding methods follow the same pattern.
    return engine && engine->createNote(note);
}

bool IVloStorage::getNoteList(std::vector<tagNote>& notes)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getNoteList(notes);
}

bool IVloStorage::getNoteTrails(std::vector<tagTrails>& trails, int page)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getNoteTrails(trails, page);
}

bool IVloStorage::saveNoteTrails(int noteId, std::vector<tagTrails>& trails, int page)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    // The engine's last argument is fixed to true here; callers of this class cannot choose it.
    return engine && engine->saveNoteTrails(noteId, trails, page, true);
}

// The trail stays the caller's: ISyncSaveTrails deletes it after this returns, whatever the
// result. The lock is taken anew for each record.
bool IVloStorage::saveSinglenTrail(const tagTrails* trail)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->saveSinglenTrail(trail);
}

// One hold of the lock spans the whole batch. On false, including when no engine is set,
// ISyncSaveTrails sends the records again one at a time through saveSinglenTrail.
bool IVloStorage::saveTrailBatch(const std::vector<const tagTrails*>& trails)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->saveTrailBatch(trails);
}

bool IVloStorage::deleteNotePage(const int& noteId, const int& page)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->deleteNotePage(noteId, page);
}

bool IVloStorage::getNotePageCount(int& count)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getNotePageCount(count);
}

bool IVloStorage::getPageCount(int& count)
{
    // Takes no lock itself because getNotePageCount does: a thread must not lock a
    // std::shared_timed_mutex it already holds.
    return getNotePageCount(count);
}

bool IVloStorage::deleteNotePageContent(const int& noteId, const int& page, CanvasItemType kind)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    if (!engine)
        return false;
    // Pen and eraser items are both trails, so either kind removes the page's trails of both. A
    // value outside the listed kinds deletes nothing and gives false.
    switch (kind) {
    case CANVAS_ITEM_PEN:
    case CANVAS_ITEM_ERASER:
        return engine->deleteNotePageTrails(noteId, page);
    case CANVAS_ITEM_IMAGE:
        return engine->deleteNotePageImage(noteId, page);
    case CANVAS_ITEM_ALL:
        return engine->deleteNotePageContent(noteId, page);
    }
    return false;
}

bool IVloStorage::deleteNote(const int& noteId)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->deleteNote(noteId);
}

// Succeeds without involving the engine, even when none is set.
bool IVloStorage::addNotePage()
{
    return true;
}

// ISyncSaveTrails calls this on its worker as the last step of a finish, once its queue is empty.
bool IVloStorage::deleteTrails()
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->deleteTrails();
}

bool IVloStorage::deleteTeachTrails()
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->deleteTeachTrails();
}

bool IVloStorage::getTeachData(QHash<int, QVector<QString>>& pages)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    // The engine fills standard containers, which are converted to Qt types only after it
    // succeeds, so a failure leaves pages untouched.
    std::map<int, std::vector<std::string>> stored;
    if (!engine || !engine->getTeachData(stored))
        return false;
    for (const auto& page : stored) {
        // Adds to what the caller already has for that page: one text present and two stored make
        // three.
        QVector<QString>& texts = pages[page.first];
        for (const std::string& json : page.second)
            texts.append(QString::fromStdString(json));
    }
    return true;
}

bool IVloStorage::insertNotePage(int page)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->insertNotePage(page);
}

std::string IVloStorage::nextDay(const std::string& date)
{
    // A text that does not match the format gives an invalid date, which stays invalid after
    // addDays and comes back as an empty string. Month and year ends are carried over by QDate.
    const QDate day = QDate::fromString(QString::fromStdString(date), kDateFormat);
    return day.addDays(1).toString(kDateFormat).toStdString();
}

bool IVloStorage::getSubjectListByDate(const std::string& date, std::list<sSubjectInfo>& subjects)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    // The single day is passed on as a pair, the day itself and the one after it.
    return engine && engine->getHistoryMgr()->getSubjectTotal(date, nextDay(date), subjects);
}

bool IVloStorage::getKnowledgeListBySubject(
    unsigned subjectId, std::map<unsigned, std::pair<std::string, std::string>>& knowledge)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getHistoryMgr()->getKnowledgeTotalBySubject(subjectId, knowledge);
}

bool IVloStorage::searchKnowledgeList(const std::string& text, std::list<sKnowledgeInfo>& knowledge)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getHistoryMgr()->searchKnowledge(text, knowledge);
}

// Returns an error code instead of a bool, so a missing engine is reported with the code of a
// failed query and classId is left alone.
unsigned short IVloStorage::getClassIdBySubjectId(unsigned subjectId, unsigned& classId)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    if (!engine)
        return kSubjectQueryError;
    return engine->getHistoryMgr()->getClassIdBySubjectId(subjectId, classId);
}

bool IVloStorage::getAllClassInfo(std::vector<sClassInfo>& classes)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getAllClassInfo(classes);
}

bool IVloStorage::getClassStudentInfo(int classId, std::set<sStudentInfo>& students)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->getClassStudentInfo(classId, students);
}

bool IVloStorage::importClassInfo(int& classId, const std::string& className,
                                  const std::map<int, std::vector<std::string>>& rows)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->importClassInfo(classId, className, rows);
}

bool IVloStorage::deleteClass(int classId)
{
    const Use use(m_engineLock);
    CStorageInterface* engine = m_engine;
    return engine && engine->deleteClass(classId);
}

// The count lives in this object and not in the engine, so it needs no engine and does not take
// m_engineLock.
void IVloStorage::setVoteCount(int count)
{
    m_voteCount = count;
}

int IVloStorage::getVoteCount()
{
    return m_voteCount;
}
