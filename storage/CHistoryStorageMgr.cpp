/*
 * Reads subjects and knowledge records through a database connection that belongs to the caller
 * and is handed over once with init. The queries share one path: refuse without a connection, let
 * the connection reopen itself if its file has appeared since, compile, bind, then walk the rows
 * into the caller's container. Exceptions of the SQLite layer stop here and become false or a
 * result code, so callers get no error text from this class.
 */
#include "CHistoryStorageMgr.h"

#include "CSQLite3DB.h"
#include "CSQLite3Exception.h"

namespace {
// Keeps a subject that does not exist apart from a database that could not be asked.
enum ClassIdResult : unsigned short
{
    CLASS_ID_FOUND = 0,
    CLASS_ID_NO_SUBJECT = 1,
    CLASS_ID_DB_ERROR = 2,
};

const char kLikeEscape = '\\';

// A LIKE pattern that matches names containing `text` as it is typed: its "%", "_" and escape
// characters lose their pattern meaning (the statement names the escape character).
std::string containsPattern(const std::string& text)
{
    // For example, 50%_a becomes %50\%\_a%, and an empty text becomes %%, which matches any name
    // that is not NULL.
    std::string pattern = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == kLikeEscape)
            pattern += kLikeEscape;
        pattern += c;
    }
    pattern += '%';
    return pattern;
}
} // namespace

// Stores the pointer without taking ownership, so the connection must outlive the queries. A null
// pointer is accepted and makes them fail.
void CHistoryStorageMgr::init(CSQLite3DB* db)
{
    m_db = db;
}

// Both bounds are exclusive: a subject dated exactly from or to is left out. Rows are appended,
// and those read before an error stay in the list.
bool CHistoryStorageMgr::getSubjectTotal(const std::string& from, const std::string& to,
                                         std::list<sSubjectInfo>& subjects)
{
    if (!m_db)
        return false;
    try {
        // Has to come before compiling, because reopening replaces the connection that a statement
        // is tied to.
        m_db->reopenIfCreatedSinceOpen();
        CSQLite3Statement stmt =
            m_db->compileStatement("select * from TSubject where SubjectDate > ? and SubjectDate < ?");
        stmt.bindText(1, from.c_str());
        stmt.bindText(2, to.c_str());
        for (CSQLite3Query query = stmt.query(); !query.atEnd(); query.nextRow()) {
            subjects.push_back(sSubjectInfo{query.intField("ID", 0), query.intField("ClassID", 0),
                                            query.textField("SubjectName", ""),
                                            query.textField("SubjectDate", "")});
        }
        return true;
    } catch (const CSQLite3Exception&) {
        return false;
    }
}

bool CHistoryStorageMgr::getKnowledgeTotalBySubject(
    unsigned int subjectId, std::map<unsigned int, std::pair<std::string, std::string>>& knowledge)
{
    if (!m_db)
        return false;
    try {
        m_db->reopenIfCreatedSinceOpen();
        CSQLite3Statement stmt = m_db->compileStatement("select * from TKnowledge where SubjectID=?");
        stmt.bindUnsigned(1, subjectId);
        for (CSQLite3Query query = stmt.query(); !query.atEnd(); query.nextRow()) {
            // Text fields point into SQLite's memory, which the next step invalidates, so they are
            // copied into strings here. A repeated ID overwrites the earlier entry.
            knowledge[static_cast<unsigned int>(query.intField("ID", 0))] =
                std::make_pair(std::string(query.textField("KnowledgeName", "")),
                               std::string(query.textField("KnowledgeDate", "")));
        }
        return true;
    } catch (const CSQLite3Exception&) {
        return false;
    }
}

bool CHistoryStorageMgr::searchKnowledge(const std::string& text, std::list<sKnowledgeInfo>& knowledge)
{
    if (!m_db)
        return false;
    try {
        m_db->reopenIfCreatedSinceOpen();
        CSQLite3Statement stmt =
            m_db->compileStatement("select * from TKnowledge where KnowledgeName like ? escape '\\'");
        // The temporary pattern may die after this line because bindText makes SQLite copy it.
        stmt.bindText(1, containsPattern(text).c_str());
        for (CSQLite3Query query = stmt.query(); !query.atEnd(); query.nextRow()) {
            knowledge.push_back(sKnowledgeInfo{query.intField("ID", 0), query.intField("SubjectID", 0),
                                               query.textField("KnowledgeName", ""),
                                               query.textField("KnowledgeDate", "")});
        }
        return true;
    } catch (const CSQLite3Exception&) {
        return false;
    }
}

// Writes classId only when the subject is found; a NULL ClassID counts as found and gives 0.
unsigned short CHistoryStorageMgr::getClassIdBySubjectId(unsigned int subjectId, unsigned int& classId)
{
    if (!m_db)
        return CLASS_ID_DB_ERROR;
    try {
        m_db->reopenIfCreatedSinceOpen();
        CSQLite3Statement stmt = m_db->compileStatement("select ClassID from TSubject where ID=?");
        // Matched as a signed id, as the subject storage numbers them.
        stmt.bindInt(1, static_cast<int>(subjectId));
        CSQLite3Query query = stmt.query();
        if (query.atEnd())
            return CLASS_ID_NO_SUBJECT;
        classId = static_cast<unsigned int>(query.intField("ClassID", 0));
        return CLASS_ID_FOUND;
    } catch (const CSQLite3Exception&) {
        return CLASS_ID_DB_ERROR;
    }
}
