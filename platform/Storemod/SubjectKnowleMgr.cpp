/*
 * Stores and queries subject and knowledge rows through parameterised statements on one shared
 * connection. Each public operation holds the mutex for its whole length, so a new row's ID is
 * read before another call on the same manager can insert. Results go into the output container as
 * rows arrive, so a query that fails midway returns false with the earlier rows already there.
 */
#include "SubjectKnowleMgr.h"

#include "StoremodDatabase.h"

#include <QDate>
#include <QDateTime>

namespace {

// Fixed-width fields with the largest unit first make text order equal time order, which the date
// comparisons in SQL depend on.
std::string now()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")).toStdString();
}

std::string day(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace

SubjectKnowleMgr::SubjectKnowleMgr(StoremodDatabase& db) : m_db(db) {}

// Expects the caller to hold m_mutex. A std::mutex is not recursive, so getSubjectID calls this
// and not addSubject. On failure id is left as it was.
bool SubjectKnowleMgr::insertSubject(const std::string& name, int classId, int& id)
{
    StoremodStatement insert(m_db, "INSERT INTO TSubject(ClassID,SubjectName,SubjectDate) VALUES(?,?,?)");
    insert.bind(1, int64_t(classId));
    insert.bind(2, name);
    insert.bind(3, now());
    if (!insert.run())
        return false;
    id = int(m_db.lastInsertId());
    return true;
}

bool SubjectKnowleMgr::addSubject(const std::string& name, int classId, int& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return insertSubject(name, classId, id);
}

bool SubjectKnowleMgr::addKnowledge(int subjectId, const std::string& name, const std::string& text, int& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoremodStatement insert(
        m_db, "INSERT INTO TKnowledge(SubjectID,KnowledgeName,KnowledgeDate,KnowledgeText) VALUES(?,?,?,?)");
    insert.bind(1, int64_t(subjectId));
    insert.bind(2, name);
    insert.bind(3, now());
    insert.bind(4, text);
    if (!insert.run())
        return false;
    id = int(m_db.lastInsertId());
    return true;
}

bool SubjectKnowleMgr::getSubjectTotal(const std::string& from, const std::string& to,
                                       std::list<sSubjectInfo>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // With bounds 2016-03-04 and 2016-03-05, '2016-03-04 10:00:00' passes because a longer text
    // sorts after its own prefix, and '2016-03-05 08:00:00' sorts after the upper bound for the
    // same reason.
    StoremodStatement query(m_db, "SELECT ID,ClassID,SubjectName,SubjectDate FROM TSubject "
                                  "WHERE SubjectDate>? AND SubjectDate<? ORDER BY ID");
    query.bind(1, from);
    query.bind(2, to);
    while (query.next())
        out.push_back({int32_t(query.integer(0)), int32_t(query.integer(1)), query.text(2), query.text(3)});
    return !query.failed();
}

bool SubjectKnowleMgr::getKnowledgeTotalBySubject(
    unsigned subjectId, std::map<unsigned, std::pair<std::string, std::string>>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoremodStatement query(
        m_db, "SELECT ID,KnowledgeName,KnowledgeDate FROM TKnowledge WHERE SubjectID=? ORDER BY ID");
    query.bind(1, int64_t(subjectId));
    while (query.next())
        out[unsigned(query.integer(0))] = std::make_pair(query.text(1), query.text(2));
    return !query.failed();
}

bool SubjectKnowleMgr::searchKnowledge(const std::string& text, std::list<sKnowledgeInfo>& out)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    StoremodStatement query(m_db, "SELECT ID,SubjectID,KnowledgeName,KnowledgeDate FROM TKnowledge "
                                  "WHERE KnowledgeName LIKE '%'||?||'%' ORDER BY ID");
    // The wildcards are joined on in SQL, so an empty text becomes '%%' and matches every name
    // that is not NULL.
    query.bind(1, text);
    while (query.next())
        out.push_back({int32_t(query.integer(0)), int32_t(query.integer(1)), query.text(2), query.text(3)});
    return !query.failed();
}

bool SubjectKnowleMgr::getSubjectID(const std::string& name, int classId, int& id)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Immediate, so that another process cannot make the same subject between look-up and insert.
    if (!m_db.exec("BEGIN IMMEDIATE"))
        return false;
    bool found = false;
    bool ok = false;
    {
        // This block finalises the SELECT before the transaction ends. Stopped at its first row,
        // the statement would otherwise keep its read lock past the COMMIT.
        const QDate today = QDate::currentDate();
        StoremodStatement query(m_db, "SELECT ID FROM TSubject WHERE SubjectName=? AND ClassID=? "
                                      "AND SubjectDate>? AND SubjectDate<? ORDER BY ID DESC LIMIT 1");
        query.bind(1, name);
        query.bind(2, int64_t(classId));
        query.bind(3, day(today));
        query.bind(4, day(today.addDays(1)));
        found = query.next();
        if (found)
            id = int(query.integer(0));
        // No row and no error means the subject is absent and may be inserted; an error must not
        // be taken for absence.
        ok = found || !query.failed();
    }
    if (ok && !found)
        ok = insertSubject(name, classId, id);
    m_db.exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}
