#pragma once

#include "Singleton.h"
#include "VloStorageDefine.h"
#include "VloSysHandleGlobal.h"

#include <QHash>
#include <QString>
#include <QVector>

#include <chrono>
#include <list>
#include <map>
#include <set>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

class CStorageInterface;

// The one way into the storage engine for the classroom program and this library. It forwards
// to the engine set by initVloHandle; without an engine (before start or after stop) every
// operation fails instead of touching a deleted object. Used from the GUI thread, and from the
// trail-save thread for saveSinglenTrail; the engine serialises its own operations. The program's
// end may come from another thread (a library's exit()) while the GUI thread is inside an
// operation: the engine is taken away only between operations.
class VLO_SYSHANDLE_EXPORT IVloStorage : public Singleton<IVloStorage>
{
    friend class Singleton<IVloStorage>;

public:
    // Not owned: uninitVloHandle deletes it.
    void setStorageEngine(CStorageInterface* engine);
    CStorageInterface* getStorageEngine();
    // Takes the engine out of use once no operation runs in it, waiting up to `bound` for those
    // that do; from then on every operation fails, and `engine` is the caller's to delete. False,
    // the engine left in place, when an operation still runs after the bound.
    bool takeStorageEngine(std::chrono::milliseconds bound, CStorageInterface*& engine);

    bool createNote(tagNote& note);
    bool getNoteList(std::vector<tagNote>& notes);
    bool getNoteTrails(std::vector<tagTrails>& trails, int page);
    // Replaces the note's stored trails by these, all on the given page.
    bool saveNoteTrails(int noteId, std::vector<tagTrails>& trails, int page);
    // The record stays the caller's.
    bool saveSinglenTrail(const tagTrails* trail);
    // The records applied in their order in one transaction: all stored, or none and false. The
    // records stay the caller's.
    bool saveTrailBatch(const std::vector<const tagTrails*>& trails);
    bool deleteNotePage(const int& noteId, const int& page);
    bool getNotePageCount(int& count);
    bool getPageCount(int& count);
    // Kinds 0 and 2: the page's strokes; 1: its images; 3: everything on it; others: false.
    bool deleteNotePageContent(const int& noteId, const int& page, CanvasItemType kind);
    bool deleteNote(const int& noteId);
    // A page exists in storage once it holds a trail, so there is nothing to store.
    bool addNotePage();
    bool deleteTrails();
    bool deleteTeachTrails();
    // Appends each page's image JSON texts behind what the hash already holds for that page.
    bool getTeachData(QHash<int, QVector<QString>>& pages);
    bool insertNotePage(int page);

    // The subjects of one day: date is "yyyy-MM-dd"; subjects dated after it and before the next
    // day's text.
    bool getSubjectListByDate(const std::string& date, std::list<sSubjectInfo>& subjects);
    bool getKnowledgeListBySubject(unsigned subjectId,
                                   std::map<unsigned, std::pair<std::string, std::string>>& knowledge);
    bool searchKnowledgeList(const std::string& text, std::list<sKnowledgeInfo>& knowledge);
    // 0 found, 1 no such subject, 2 database error (or no engine).
    unsigned short getClassIdBySubjectId(unsigned subjectId, unsigned& classId);

    // The teacher's classes and their students, for the class model.
    bool getAllClassInfo(std::vector<sClassInfo>& classes);
    bool getClassStudentInfo(int classId, std::set<sStudentInfo>& students);
    bool importClassInfo(int& classId, const std::string& className,
                         const std::map<int, std::vector<std::string>>& rows);
    bool deleteClass(int classId);

    void setVoteCount(int count);
    int getVoteCount();

    // The day after a "yyyy-MM-dd" date in the same form; empty for a text that is no date.
    static std::string nextDay(const std::string& date);

protected:
    IVloStorage() = default;
    ~IVloStorage() = default;

private:
    // Held by each operation for as long as it uses the engine.
    using Use = std::shared_lock<std::shared_timed_mutex>;

    std::shared_timed_mutex m_engineLock;
    CStorageInterface* m_engine = nullptr;
    int m_voteCount = 0;
};

VLO_SINGLETON_EXTERN(IVloStorage)
