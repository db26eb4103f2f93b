/*
 * Adapts the lesson's singletons (class list, storage, cached vote and handwriting data, stored
 * files) to plain functions that a page request can reach by name. The functions hold no lesson
 * data: they forward to a service and pass its result or code back through the return value and an
 * out parameter. The tables at the end erase each function's type to a bare address, and
 * VloPageRequestDispatcher casts it back, so a signature here and its alias there must change
 * together. The one piece of state kept here is the export handler, shared by the whole program
 * and used by the export request.
 */
#include "VloPageFunctions.h"

#include "IVloFileOperation.h"
#include "IVloStorage.h"
#include "VloClass.h"
#include "VloRefreshVoteResult.h"
#include "VloSysData.h"

#include <cstring>
#include <set>

namespace {

std::function<void(int, int)>& exportHandler()
{
    // Built on first use, so a handler can be registered at any point of start-up; it stays empty
    // until setExportHandler is called.
    static std::function<void(int, int)> handler;
    return handler;
}

void toMap(const std::set<sStudentInfo>& students, std::map<int, std::string>& out)
{
    // Adds to what the map already holds. Of two students with the same DeviceId, the later in the
    // set's order gives the name.
    for (const sStudentInfo& student : students)
        out[student.DeviceId] = student.StudentName;
}

template <class F> void* address(F function)
{
    // F is deduced from the argument, so the compiler accepts any signature here and cannot notice
    // one that differs from the dispatcher's.
    return reinterpret_cast<void*>(function);
}

} // namespace

namespace VloPageFunctions {

bool stuinforequest(int classId, std::map<int, std::string>& out)
{
    std::set<sStudentInfo> students;
    VloClass::instance()->getClassStuInfo(classId, students);
    toMap(students, out);
    // A class without students is still a success and leaves the map as it was.
    return true;
}

int historyhandwritestuinforequest(int classId, int knowledgeId, std::map<int, std::string>& out)
{
    std::set<sStudentInfo> students;
    const int code = VloClass::instance()->getHistoryKnowlegeClassStuInfo(classId, knowledgeId, students);
    // The map is filled only for code 0; any other code goes back unchanged and reaches the page
    // as the failure code.
    if (code == 0)
        toMap(students, out);
    return code;
}

bool requestSubjectInfo(const std::string& date, std::list<sSubjectInfo>& out)
{
    return IVloStorage::instance()->getSubjectListByDate(date, out);
}

bool requestKnowlegeInfo(unsigned subjectId, std::map<unsigned, std::pair<std::string, std::string>>& out)
{
    return IVloStorage::instance()->getKnowledgeListBySubject(subjectId, out);
}

bool searchKnowledgeInfo(const std::string& text, std::list<sKnowledgeInfo>& out)
{
    return IVloStorage::instance()->searchKnowledgeList(text, out);
}

bool playHandWrite()
{
    return true;
}

void voteResult(vote_multi* out)
{
    const void* block = VloSysData::instance()->getVoteResultDataCache();
    // With no cached block the caller's struct stays untouched, so the caller must initialise it
    // first. The copy takes sizeof(vote_multi) bytes, so the cached block must have exactly that
    // layout.
    if (block && out)
        std::memcpy(out, block, sizeof(vote_multi));
}

void* getslthwlist()
{
    // Hands out the cache's own address, not a copy. The dispatcher reads it as a list of
    // HandWriteData and does not free it.
    return VloSysData::instance()->getHandWriteDataCache();
}

void getsltvotelist(int deviceId, std::list<std::string>& out)
{
    VloSysData::instance()->getVoteResultDataCache(deviceId, out);
}

void getvotetable(std::list<std::pair<std::string, std::string>>& out)
{
    VloSysData::instance()->getVoteResultDataCache(out);
}

void refreshvoteresult()
{
    VloRefreshVoteResult::instance()->refreshVoteResult();
}

int getclassidbysubjectid(unsigned subjectId, unsigned& classId)
{
    return IVloStorage::instance()->getClassIdBySubjectId(subjectId, classId);
}

int getplayconntent(int knowledgeId, int studentId, std::string& out)
{
    return IVloFileOperation::readStudentHandwriteData(knowledgeId, studentId, out);
}

int exportvideo(int knowledgeId, int studentId)
{
    // Without a handler the request still returns 0, so the page gets a success answer although no
    // export starts.
    if (exportHandler())
        exportHandler()(knowledgeId, studentId);
    return 0;
}

int stopexportvideo()
{
    // An export in the classroom program runs to its end; closing its window stops it.
    return 0;
}

void setExportHandler(std::function<void(int, int)> handler)
{
    // Replaces the earlier handler; an empty function unregisters it. Whatever the handler
    // captures must outlive its registration.
    exportHandler() = std::move(handler);
}

QMap<QString, void*> mainTable()
{
    // The keys are looked up letter by letter, unusual spellings included; a key changed on one
    // side only makes that request fail.
    return {
        {QStringLiteral("stuinforequest"), address(&stuinforequest)},
        {QStringLiteral("historyhandwritestuinforequest"), address(&historyhandwritestuinforequest)},
        {QStringLiteral("requestSubjectInfo"), address(&requestSubjectInfo)},
        {QStringLiteral("requestKnowlegeInfo"), address(&requestKnowlegeInfo)},
        {QStringLiteral("searchKnowledgeInfo"), address(&searchKnowledgeInfo)},
        {QStringLiteral("playHandWrite"), address(&playHandWrite)},
        {QStringLiteral("voteResult"), address(&voteResult)},
        {QStringLiteral("getslthwlist"), address(&getslthwlist)},
        {QStringLiteral("getsltvotelist"), address(&getsltvotelist)},
        {QStringLiteral("getvotetable"), address(&getvotetable)},
        {QStringLiteral("refreshvoteresult"), address(&refreshvoteresult)},
        {QStringLiteral("getclassidbysubjectid"), address(&getclassidbysubjectid)},
        {QStringLiteral("getplayconntent"), address(&getplayconntent)},
        {QStringLiteral("exportvideo"), address(&exportvideo)},
        {QStringLiteral("stopexportvideo"), address(&stopexportvideo)},
    };
}

QMap<QString, void*> popupTable()
{
    // These entries take the knowledge and student ids, so this table must not be dispatched with
    // Signatures::Player, which calls the first two names through types without ids.
    return {
        {QStringLiteral("getplayconntent"), address(&getplayconntent)},
        {QStringLiteral("exportvideo"), address(&exportvideo)},
        {QStringLiteral("stopexportvideo"), address(&stopexportvideo)},
    };
}

} // namespace VloPageFunctions
