/*
 * Keeps one database open for subjects and knowledge points and opens a second one briefly for
 * each roster query. The constructor brings the first to the needed tables and columns before it
 * hands it to the subject manager. getStudentInfo() shares nothing with that connection.
 */
#include "Storemod.h"

#include "StoremodDatabase.h"
#include "SubjectKnowleMgr.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"

#include <QFileInfo>

namespace {

const char* const kCreateSubjects =
    "CREATE TABLE IF NOT EXISTS TSubject(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,"
    "ClassID INTEGER,SubjectName TEXT,SubjectDate TEXT)";
// An existing table is left as it is, whatever its columns, which is why ensureKnowledgeText()
// runs after this.
const char* const kCreateKnowledge =
    "CREATE TABLE IF NOT EXISTS TKnowledge(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT "
    "NULL,SubjectID INTEGER,KnowledgeName TEXT,KnowledgeDate TEXT,KnowledgeText TEXT)";

// A file whose knowledge table was made elsewhere may lack the column for the task's text.
bool ensureKnowledgeText(StoremodDatabase& db)
{
    // The inner block ends the column query before ALTER TABLE changes the same table. Field 1 of
    // a table_info row is the column's name.
    bool present = false;
    {
        StoremodStatement columns(db, "PRAGMA table_info(TKnowledge)");
        while (columns.next())
            present = present || columns.text(1) == "KnowledgeText";
        if (columns.failed())
            return false;
    }
    return present || db.exec("ALTER TABLE TKnowledge ADD COLUMN KnowledgeText TEXT");
}

QString subjectKey()
{
    return VloAppSettings::value(QStringLiteral("SubjectStorageKey"), QStringLiteral("kelva582")).toString();
}

QString storageKey()
{
    return VloAppSettings::value(QStringLiteral("StorageKey"), QStringLiteral("fimbrask")).toString();
}

} // namespace

Storemod::Storemod() : m_subjectDb(new StoremodDatabase)
{
    const QString path = VloAppDir::path() + QStringLiteral("/studata.dat");
    if (m_subjectDb->open(path, subjectKey(), StoremodDatabase::CreateIfMissing)) {
        // If one step fails the database is closed, but the manager is still made below, so
        // getSubjectMgr() does not answer null.
        if (!m_subjectDb->exec(kCreateSubjects) || !m_subjectDb->exec(kCreateKnowledge) ||
            !ensureKnowledgeText(*m_subjectDb))
            m_subjectDb->close();
    }
    m_subjectMgr.reset(new SubjectKnowleMgr(*m_subjectDb));
}

// Defined here because the unique_ptr members need the complete types, which the header only
// declares.
Storemod::~Storemod() = default;

SubjectKnowleMgr* Storemod::getSubjectMgr()
{
    return m_subjectMgr.get();
}

bool Storemod::getStudentInfo(int classId, std::map<int, std::pair<int, std::string>>& out)
{
    // Read-only, so that a missing "storage.dat" is not created empty: the classroom side
    // creates its schema only when it makes the file itself.
    const QString path = VloAppDir::path() + QStringLiteral("/storage.dat");
    if (!QFileInfo(path).isFile())
        return false;
    StoremodDatabase db;
    if (!db.open(path, storageKey(), StoremodDatabase::ReadOnly))
        return false;
    StoremodStatement query(db, "SELECT DeviceId,GroupId,StudentName FROM T_VLO_STU WHERE ClassID=?");
    // Parameters count from 1, result columns from 0.
    query.bind(1, int64_t(classId));
    // Rows are gathered here first, so a query that fails halfway leaves `out` untouched. On
    // success, entries for other devices stay, and a class without students answers true.
    std::map<int, std::pair<int, std::string>> found;
    while (query.next())
        found[int(query.integer(0))] = std::make_pair(int(query.integer(1)), query.text(2));
    if (query.failed())
        return false;
    for (auto& student : found)
        out[student.first] = std::move(student.second);
    return true;
}
