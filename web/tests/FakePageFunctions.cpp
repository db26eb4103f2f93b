/*
 * Answers native calls from one shared Canned record and writes each call to a shared log. A test
 * calls reset(), fills canned(), drives a page and then compares calls(). table() hands the
 * functions out by name as untyped pointers, so a caller must cast each one back to its exact
 * signature.
 */
#include "FakePageFunctions.h"

#include <cstring>

namespace FakePageFunctions {
namespace {

QString text(const std::string& value)
{
    return QString::fromStdString(value);
}

void record(const char* name, const QString& arguments = QString())
{
    // Both texts go in with one arg call, so a "%1" inside the arguments is not replaced again.
    // Numbers are joined without a space, as in "exportvideo(8,12)", and tests compare the whole
    // string.
    calls().append(QStringLiteral("%1(%2)").arg(QLatin1String(name), arguments));
}

bool stuinforequest(int classId, std::map<int, std::string>& out)
{
    record("stuinforequest", QString::number(classId));
    out = canned().classStudents;
    return true;
}

int historyhandwritestuinforequest(int classId, int knowledgeId, std::map<int, std::string>& out)
{
    record("historyhandwritestuinforequest", QStringLiteral("%1,%2").arg(classId).arg(knowledgeId));
    // With a non-zero code, out stays as the caller passed it.
    if (canned().historyCode == 0)
        out = canned().historyStudents;
    return canned().historyCode;
}

bool requestSubjectInfo(const std::string& date, std::list<sSubjectInfo>& out)
{
    record("requestSubjectInfo", text(date));
    // Filled even when subjectsOk is false, so the caller has to go by the returned flag.
    out = canned().subjects;
    return canned().subjectsOk;
}

bool requestKnowlegeInfo(unsigned subjectId, std::map<unsigned, std::pair<std::string, std::string>>& out)
{
    record("requestKnowlegeInfo", QString::number(subjectId));
    out = canned().knowledge;
    return true;
}

bool searchKnowledgeInfo(const std::string& searchText, std::list<sKnowledgeInfo>& out)
{
    record("searchKnowledgeInfo", text(searchText));
    out = canned().hits;
    return canned().searchOk;
}

bool playHandWrite()
{
    record("playHandWrite");
    return true;
}

void voteResult(vote_multi* out)
{
    record("voteResult");
    // Until setVoteAnswer has been called, the caller's block keeps its bytes.
    if (canned().hasVote)
        std::memcpy(out, &canned().vote, sizeof(vote_multi));
}

void* getslthwlist()
{
    record("getslthwlist");
    // Points into the canned data, so the caller must not free it. The address survives reset(),
    // which replaces only the contents.
    return &canned().handwriting;
}

void getsltvotelist(int deviceId, std::list<std::string>& out)
{
    record("getsltvotelist", QString::number(deviceId));
    // An unknown device gets an empty list, which operator[] adds to the map on the way.
    out = canned().votesByDevice[deviceId];
}

void getvotetable(std::list<std::pair<std::string, std::string>>& out)
{
    record("getvotetable");
    out = canned().voteTable;
}

void refreshvoteresult()
{
    record("refreshvoteresult");
}

int getclassidbysubjectid(unsigned subjectId, unsigned& classId)
{
    record("getclassidbysubjectid", QString::number(subjectId));
    // Written whatever classCode says, so a test can check that the id is ignored on failure.
    classId = canned().classId;
    return canned().classCode;
}

int getplayconntent(int knowledgeId, int studentId, std::string& out)
{
    record("getplayconntent", QStringLiteral("%1,%2").arg(knowledgeId).arg(studentId));
    out = "{\"Trace\":[]}";
    return 0;
}

int exportvideo(int knowledgeId, int studentId)
{
    record("exportvideo", QStringLiteral("%1,%2").arg(knowledgeId).arg(studentId));
    return 0;
}

int stopexportvideo()
{
    record("stopexportvideo");
    return 0;
}

} // namespace

Canned& canned()
{
    // Made on first use, so the order in which static objects are built does not matter.
    static Canned data;
    return data;
}

QStringList& calls()
{
    static QStringList log;
    return log;
}

void reset()
{
    // Brings back the defaults too: subjectsOk and searchOk are true again, hasVote is false.
    // References taken from canned() stay valid.
    canned() = Canned();
    calls().clear();
}

void setVoteAnswer(int pen, const char* letters)
{
    canned().hasVote = true;
    // Pens count from 1 and rows from 0, so pen 1 writes answers[0]; the range is not checked.
    // Clearing first keeps "C" after "AB" from leaving the B behind.
    std::memset(canned().vote.answers[pen - 1], 0, kVoteAnswerSize);
    // Copies no terminating zero: a text of kVoteAnswerSize letters or more fills the field to its
    // last byte.
    std::memcpy(canned().vote.answers[pen - 1], letters,
                std::min<size_t>(std::strlen(letters), kVoteAnswerSize));
}

// The keys are looked up as exact strings, so their spelling has to stay as it is.
QMap<QString, void*> table()
{
    return {
        {QStringLiteral("stuinforequest"), reinterpret_cast<void*>(&stuinforequest)},
        {QStringLiteral("historyhandwritestuinforequest"),
         reinterpret_cast<void*>(&historyhandwritestuinforequest)},
        {QStringLiteral("requestSubjectInfo"), reinterpret_cast<void*>(&requestSubjectInfo)},
        {QStringLiteral("requestKnowlegeInfo"), reinterpret_cast<void*>(&requestKnowlegeInfo)},
        {QStringLiteral("searchKnowledgeInfo"), reinterpret_cast<void*>(&searchKnowledgeInfo)},
        {QStringLiteral("playHandWrite"), reinterpret_cast<void*>(&playHandWrite)},
        {QStringLiteral("voteResult"), reinterpret_cast<void*>(&voteResult)},
        {QStringLiteral("getslthwlist"), reinterpret_cast<void*>(&getslthwlist)},
        {QStringLiteral("getsltvotelist"), reinterpret_cast<void*>(&getsltvotelist)},
        {QStringLiteral("getvotetable"), reinterpret_cast<void*>(&getvotetable)},
        {QStringLiteral("refreshvoteresult"), reinterpret_cast<void*>(&refreshvoteresult)},
        {QStringLiteral("getclassidbysubjectid"), reinterpret_cast<void*>(&getclassidbysubjectid)},
        {QStringLiteral("getplayconntent"), reinterpret_cast<void*>(&getplayconntent)},
        {QStringLiteral("exportvideo"), reinterpret_cast<void*>(&exportvideo)},
        {QStringLiteral("stopexportvideo"), reinterpret_cast<void*>(&stopexportvideo)},
    };
}

} // namespace FakePageFunctions
