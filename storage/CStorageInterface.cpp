/*
 * Stores notes, their trails, classes, students and an installation key in one keyed SQLite file,
 * and opens a second file for the history manager. Construction opens both, creates the tables if
 * the main file is new or empty, and makes sure a version row exists. After that, nearly all
 * operations pass a lambda to guarded, which holds the mutex, adds a transaction where several
 * writes belong together, and turns a database exception into false plus the last error text. The
 * history manager is handed out as a pointer and works outside that mutex.
 */
#include "CStorageInterface.h"

#include "CHistoryStorageMgr.h"
#include "CSQLite3DB.h"
#include "CSQLite3Exception.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloUtility.h"

#include <QFileInfo>

#include <climits>
#include <cstdlib>

namespace {

// Stored by checkVersion when the version table has no row; a file that already has one keeps its
// value.
const char* const kVersion = "3.1.1";

// Column lists of the reserved columns that several tables end with.
#define VLO_RESERVED_COLUMNS                                                                                 \
    "RESERVED_INTEGER_1 INTEGER,RESERVED_INTEGER_2 INTEGER,RESERVED_FLOAT_1 REAL,RESERVED_FLOAT_2 REAL,"     \
    "RESERVED_STRING_1 TEXT,RESERVED_STRING_2 TEXT,RESERVED_DATE_1 TEXT,RESERVED_DATE_2 TEXT"

// The name is what createTable looks up to decide whether to run the SQL, so it must match the
// table name inside the SQL exactly.
struct TableDefinition
{
    const char* name;
    const char* create;
};

// In creation order.
const TableDefinition kTables[] = {
    {"T_VLO_VERSION",
     "CREATE TABLE T_VLO_VERSION(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,VersionNumber TEXT NOT NULL,"
     "VersionExplain TEXT,VersionUpdateTime TEXT,IsEnable INTEGER NOT NULL DEFAULT 1," VLO_RESERVED_COLUMNS
     ");"},
    {"T_VLO_USERKEYMGR", "CREATE TABLE T_VLO_USERKEYMGR(appUniqueKey CHAR(64) PRIMARY KEY);"},
    {"T_VLO_CLASS",
     "CREATE TABLE T_VLO_CLASS(ClassID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,ClassName CHAR(32));"},
    // "INTEGE" is the stored type word; SQLite still gives these columns integer affinity.
    {"T_VLO_STU",
     "CREATE TABLE T_VLO_STU(ClassID INTEGE,DeviceId INTEGE,GroupId INTEGE,StudentName CHAR(32));"},
    {"T_VLO_NOTE",
     "CREATE TABLE T_VLO_NOTE(NoteID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,NoteKey TEXT NOT "
     "NULL,NoteName TEXT,"
     "NoteCreateTime TEXT,NoteUpdateTime TEXT,NoteDeviceType INTEGER NOT NULL DEFAULT 1,"
     "NoteOrientation INTEGER NOT NULL DEFAULT 1,NoteType INTEGER NOT NULL DEFAULT 1,DeviceWidth INTEGER,"
     "DeviceHeight INTEGER," VLO_RESERVED_COLUMNS ");"},
    {"T_VLO_TRAILS",
     "CREATE TABLE T_VLO_TRAILS(Trail_ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,Note_ID INTEGER,"
     "Trail_StartTime TEXT,Trail_EndTime TEXT,Trail_Data TEXT,Trail_Color TEXT,Trail_Type INTEGER,"
     "Page_Index INTEGER,Trail_Unique INTEGER," VLO_RESERVED_COLUMNS ");"},
};

#undef VLO_RESERVED_COLUMNS

// A class-list cell read as a decimal integer the way atoi reads it (leading blanks and a sign,
// up to the first other character, 0 without digits), saturated instead of overflowing.
long long readInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// For example, 9999999999 becomes 2147483647, where a plain cast would typically keep the low 32
// bits and give 1410065407.
int clampToInt(long long value)
{
    if (value < INT_MIN)
        return INT_MIN;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

// Called from catch blocks, so it must not throw. SQLite undoes the transaction by itself on some
// errors, such as a full disk, and this rollback then fails with nothing left to undo.
void rollback(CSQLite3DB& db)
{
    try {
        db.runQuery("rollback transaction");
    } catch (const CSQLite3Exception&) {
        // Nothing more can be done; the method reports its own error.
    }
}

// The statements that apply a trail record to the trails table, each compiled when a record
// first needs it and reused for the records that follow.
class TrailStatements
{
public:
    // Keeps a reference, so the connection must stay open and alive as long as this object.
    explicit TrailStatements(CSQLite3DB& db) : m_db(db) {}

    // Applies the record's operation (insert, replace the JSON, delete by key); an unknown
    // operation runs nothing and raises.
    void apply(const tagTrails& trail)
    {
        switch (trail.Trail_Operation) {
        case TRAIL_OPERATION_INSERT: {
            CSQLite3Statement& stmt =
                compiled(m_insert, "insert into T_VLO_TRAILS(Note_ID, Trail_StartTime, Trail_EndTime, "
                                   "Trail_Data, Trail_Color, Trail_Type, Page_Index, "
                                   "Trail_Unique)values(?,?,?,?,?,?,?,?)");
            stmt.bindInt(1, trail.Note_ID);
            stmt.bindText(2, trail.Trail_StartTime.c_str());
            stmt.bindText(3, trail.Trail_EndTime.c_str());
            stmt.bindText(4, trail.Trail_Data.c_str());
            stmt.bindText(5, trail.Trail_Color.c_str());
            stmt.bindInt(6, trail.Trail_Type);
            stmt.bindInt(7, trail.Page_Index);
            // Bound as unsigned like the keys of update and delete below; with a signed binding on
            // one side, 4294967295 would be stored as one number and searched as another.
            stmt.bindUnsigned(8, trail.Trail_Unique);
            stmt.execute();
            return;
        }
        case TRAIL_OPERATION_UPDATE: {
            // One key is compared with both columns because rows written by saveNoteTrails have no
            // Trail_Unique and can be found by Trail_ID alone.
            CSQLite3Statement& stmt = compiled(
                m_update, "update T_VLO_TRAILS set Trail_Data = ? where Trail_Unique = ? or Trail_ID = ?");
            stmt.bindText(1, trail.Trail_Data.c_str());
            stmt.bindUnsigned(2, trail.Trail_Unique);
            stmt.bindUnsigned(3, trail.Trail_Unique);
            // The number of changed rows is ignored, so a key that matches nothing still counts as
            // success.
            stmt.execute();
            return;
        }
        // Finds its rows by the same double comparison as the update, and deleting a key that is
        // already gone succeeds as well.
        case TRAIL_OPERATION_DELETE: {
            CSQLite3Statement& stmt =
                compiled(m_delete, "delete from T_VLO_TRAILS where Trail_Unique =? or Trail_ID =?");
            stmt.bindUnsigned(1, trail.Trail_Unique);
            stmt.bindUnsigned(2, trail.Trail_Unique);
            stmt.execute();
            return;
        }
        // Raising, rather than returning, makes guarded roll back the whole batch the record came
        // in.
        default:
            throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Database not open");
        }
    }

private:
    // The slot is filled on first use. The returned statement can be bound at once, because
    // execute leaves it reset after success and failure alike.
    CSQLite3Statement& compiled(std::unique_ptr<CSQLite3Statement>& slot, const char* sql)
    {
        if (!slot)
            slot = std::make_unique<CSQLite3Statement>(m_db.compileStatement(sql));
        return *slot;
    }

    CSQLite3DB& m_db;
    std::unique_ptr<CSQLite3Statement> m_insert;
    std::unique_ptr<CSQLite3Statement> m_update;
    std::unique_ptr<CSQLite3Statement> m_delete;
};

} // namespace

// Failures to open are not passed on: the object exists anyway, and its operations then return
// false. An error from the second file replaces the text left by the first.
CStorageInterface::CStorageInterface()
    : m_db(std::make_unique<CSQLite3DB>()), m_subDb(std::make_unique<CSQLite3DB>())
{
    openDataBase();
    openSubDataBase();
    m_historyMgr = std::make_unique<CHistoryStorageMgr>();
    // The manager gets the address of the connection object, not the SQLite handle, so it keeps
    // working when that object reopens itself, and also if the opening above failed.
    m_historyMgr->init(m_subDb.get());
}

// Closes without taking the mutex, so no operation may still be running on another thread.
CStorageInterface::~CStorageInterface()
{
    closeDataBase();
    closeSubDataBase();
}

// Returns a copy made under the lock, since another thread may replace the text at any moment. A
// later success does not clear it.
std::string CStorageInterface::getErrorInfo()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lastError;
}

// The manager stays owned by this object and must not be used after it is gone.
CHistoryStorageMgr* CStorageInterface::getHistoryMgr()
{
    return m_historyMgr.get();
}

// True means the connection was opened, not that the tables are usable: failures in creating them
// or in checking the version do not change the result. An empty folder path returns false without
// setting an error text.
bool CStorageInterface::openDataBase()
{
    m_newFile = false;
    const QString folder = VloAppDir::path();
    if (folder.isEmpty())
        return false;
    const QString path = folder + QStringLiteral("/storage.dat");
    // An empty file holds no schema: SQLite creates the file on opening, so a first start that
    // ended before its tables were committed leaves one behind.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() == 0)
        m_newFile = true;
    try {
        // The setting overrides a built-in fallback. A file can be read only with the key it was
        // created with, so changing either one locks out existing files.
        const QByteArray key = VloAppSettings::value(QStringLiteral("StorageKey"), QStringLiteral("fimbrask"))
                                   .toString()
                                   .toUtf8();
        m_db->open(path.toUtf8().constData(), key.constData());
    } catch (const CSQLite3Exception& e) {
        m_lastError = e.message();
        return false;
    }
    // Kept apart from the last error, which later failures overwrite; guarded reports this text
    // for as long as it is set.
    if (m_newFile && !createTable())
        m_schemaError = m_lastError;
    // The first statement an existing file sees, so a wrong key fails here. The result is dropped,
    // and the operations that follow report the problem.
    checkVersion();
    return true;
}

// Creates no tables: the history manager only reads this file, and has the connection reopened
// once a file that was missing or empty has content.
bool CStorageInterface::openSubDataBase()
{
    const QString folder = VloAppDir::path();
    if (folder.isEmpty())
        return false;
    const QString path = folder + QStringLiteral("/studata.dat");
    try {
        const QByteArray key =
            VloAppSettings::value(QStringLiteral("SubjectStorageKey"), QStringLiteral("kelva582"))
                .toString()
                .toUtf8();
        m_subDb->open(path.toUtf8().constData(), key.constData());
    } catch (const CSQLite3Exception& e) {
        m_lastError = e.message();
        return false;
    }
    return true;
}

// One transaction covers all tables, so an interrupted start leaves either the full set or none.
// Tables that already exist are skipped.
bool CStorageInterface::createTable()
{
    try {
        // The returned query is a temporary, so its statement is finalized at the end of this
        // line.
        m_db->runQuery("begin transaction");
        for (const TableDefinition& table : kTables) {
            if (!m_db->hasTable(table.name))
                m_db->runStatement(table.create);
        }
        m_db->runQuery("end transaction");
        return true;
    } catch (const CSQLite3Exception& e) {
        m_lastError = e.message();
        // Also reached when "begin transaction" itself failed; the rollback error is then
        // swallowed.
        rollback(*m_db);
        return false;
    }
}

// Checks that a version row exists and does not compare its value. A failure leaves the last error
// text as it was.
bool CStorageInterface::checkVersion()
{
    try {
        CSQLite3Query query = m_db->runQuery("select VersionNumber from T_VLO_VERSION order by ID limit 1");
        if (query.atEnd()) {
            // Ends the read before the same connection writes to the table.
            query.finalize();
            m_db->runStatement(
                (std::string("insert into T_VLO_VERSION(VersionNumber)values('") + kVersion + "')").c_str());
        }
        return true;
    } catch (const CSQLite3Exception&) {
        return false;
    }
}

// Closing a connection that was never opened does nothing.
void CStorageInterface::closeDataBase()
{
    try {
        m_db->close();
    } catch (const CSQLite3Exception& e) {
        m_lastError = e.message();
    }
}

// The history manager still holds this connection afterwards; its queries then fail cleanly,
// because the connection object reports itself as not open.
void CStorageInterface::closeSubDataBase()
{
    try {
        m_subDb->close();
    } catch (const CSQLite3Exception& e) {
        m_lastError = e.message();
    }
}

// Runs one public operation under the engine's lock. A database error becomes the last error
// text and the result false; with a transaction, the body runs between "begin transaction" and
// "end transaction" and a failure rolls it back.
template <class Body> bool CStorageInterface::guarded(bool transaction, Body&& body)
{
    // The mutex is not recursive: a body that called another locking operation of this class would
    // block itself.
    std::lock_guard<std::mutex> lock(m_mutex);
    // Set only after the begin succeeded, so that a failed begin is not followed by a rollback of
    // nothing.
    bool began = false;
    try {
        if (transaction) {
            m_db->runQuery("begin transaction");
            began = true;
        }
        // The body's statements are local to it and therefore finalized before the commit or
        // rollback. A body that returns false without throwing is still committed.
        const bool result = body();
        // The commit can fail too, for instance when the file stays busy; it then ends in the
        // catch block and is rolled back.
        if (transaction)
            m_db->runQuery("end transaction");
        return result;
    } catch (const CSQLite3Exception& e) {
        // Without its tables every statement fails for want of them; the reason they are missing
        // is the error worth reporting.
        m_lastError = m_schemaError.empty() ? e.message() : m_schemaError;
        if (began)
            rollback(*m_db);
        return false;
    }
}

// ---- Notes, pages and trails ----

bool CStorageInterface::saveSinglenTrail(const tagTrails* trail)
{
    // Refused before the lock is taken, and the last error text stays unchanged.
    if (!trail)
        return false;
    // Needs no transaction, because SQLite applies a single statement completely or not at all.
    return guarded(false, [&] {
        TrailStatements statements(*m_db);
        statements.apply(*trail);
        return true;
    });
}

bool CStorageInterface::saveTrailBatch(const std::vector<const tagTrails*>& trails)
{
    // The whole list is checked before anything is written. After that the batch is all or
    // nothing: if the third record fails, the first two are undone.
    for (const tagTrails* trail : trails) {
        if (!trail)
            return false;
    }
    if (trails.empty())
        return true;
    return guarded(true, [&] {
        TrailStatements statements(*m_db);
        for (const tagTrails* trail : trails)
            statements.apply(*trail);
        return true;
    });
}

// Filters by page alone, so the trails of all notes on that page come back, in no promised order.
// Note_ID, the page and the times are not filled in.
bool CStorageInterface::getNoteTrails(std::vector<tagTrails>& trails, int page)
{
    return guarded(false, [&] {
        // Cleared up front, so a failure leaves an empty or partial list and no trails of an
        // earlier call.
        trails.clear();
        CSQLite3Statement stmt =
            m_db->compileStatement("select Trail_Data,Trail_Color,Trail_Type,Trail_ID,Trail_Unique from "
                                   "T_VLO_TRAILS where Page_Index=?");
        stmt.bindInt(1, page);
        for (CSQLite3Query query = stmt.query(); !query.atEnd(); query.nextRow()) {
            tagTrails trail;
            trail.Trail_Data = query.textField("Trail_Data", "");
            trail.Trail_Color = query.textField("Trail_Color", "");
            trail.Trail_Type = query.intField("Trail_Type", 0);
            trail.Trail_ID = query.intField("Trail_ID", 0);
            // Undoes the narrowing in intField: a stored 4294967295 arrives as -1 and the cast
            // turns it back. Rows without a key give 0.
            trail.Trail_Unique = static_cast<uint32_t>(query.intField("Trail_Unique", 0));
            trails.push_back(std::move(trail));
        }
        return true;
    });
}

// Makes room after the given page: for page 2, trails on pages 3 and 4 move to 4 and 5, leaving 3
// empty. No row is added, since a page exists only through its trails, and the shift covers all
// notes.
bool CStorageInterface::insertNotePage(int page)
{
    return guarded(true, [&] {
        CSQLite3Statement stmt =
            m_db->compileStatement("update T_VLO_TRAILS set Page_Index = Page_Index+1 where Page_Index > ?");
        stmt.bindInt(1, page);
        stmt.execute();
        return true;
    });
}

// Deletes the page, then closes the gap: for page 2, page 3 becomes 2 and page 4 becomes 3.
// Shifting first would move page 3 onto page 2 and delete it along with it.
bool CStorageInterface::deleteNotePage(const int& noteId, const int& page)
{
    return guarded(true, [&] {
        CSQLite3Statement remove =
            m_db->compileStatement("delete from T_VLO_TRAILS where Note_ID=? and Page_Index=?");
        remove.bindInt(1, noteId);
        remove.bindInt(2, page);
        remove.execute();
        CSQLite3Statement shift = m_db->compileStatement(
            "update T_VLO_TRAILS set Page_Index=Page_Index-1 where Page_Index > ? and Note_ID = ?");
        // The page comes first here and the note second, the reverse of the delete above.
        shift.bindInt(1, page);
        shift.bindInt(2, noteId);
        shift.execute();
        return true;
    });
}

// Empties the page but keeps its number, so the later pages do not move.
bool CStorageInterface::deleteNotePageContent(const int& noteId, const int& page)
{
    return guarded(false, [&] {
        CSQLite3Statement stmt =
            m_db->compileStatement("delete from T_VLO_TRAILS where Note_ID=? and Page_Index = ?");
        stmt.bindInt(1, noteId);
        stmt.bindInt(2, page);
        stmt.execute();
        return true;
    });
}

// Removes two trail types only; images and any other types on the page stay.
bool CStorageInterface::deleteNotePageTrails(const int& noteId, const int& page)
{
    return guarded(false, [&] {
        CSQLite3Statement stmt = m_db->compileStatement(
            "delete from T_VLO_TRAILS where Note_ID=? and Page_Index = ? and (Trail_Type=? or Trail_Type=?)");
        stmt.bindInt(1, noteId);
        stmt.bindInt(2, page);
        stmt.bindInt(3, TRAIL_TYPE_PEN);
        stmt.bindInt(4, TRAIL_TYPE_ERASER);
        stmt.execute();
        return true;
    });
}

// The counterpart of deleteNotePageTrails: it takes the images and leaves the strokes.
bool CStorageInterface::deleteNotePageImage(const int& noteId, const int& page)
{
    return guarded(false, [&] {
        CSQLite3Statement stmt = m_db->compileStatement(
            "delete from T_VLO_TRAILS where Note_ID=? and Page_Index = ? and Trail_Type=?");
        stmt.bindInt(1, noteId);
        stmt.bindInt(2, page);
        stmt.bindInt(3, TRAIL_TYPE_IMAGE);
        stmt.execute();
        return true;
    });
}

// Empties the trails of all notes; the rows in the note table remain.
bool CStorageInterface::deleteTrails()
{
    return guarded(false, [&] {
        m_db->runStatement("delete from T_VLO_TRAILS");
        return true;
    });
}

// Adds to the map without clearing it, so a second call with the same map doubles the entries. The
// trail type is a literal in the SQL and does not follow the TRAIL_TYPE constants.
bool CStorageInterface::getTeachData(std::map<int, std::vector<std::string>>& pages)
{
    return guarded(false, [&] {
        for (CSQLite3Query query =
                 m_db->runQuery("select Trail_Data, Page_Index from T_VLO_TRAILS where Trail_Type = 1");
             !query.atEnd(); query.nextRow()) {
            pages[query.intField("Page_Index", 0)].push_back(query.textField("Trail_Data", ""));
        }
        return true;
    });
}

// Works across all notes and pages, as no note is given.
bool CStorageInterface::deleteTeachTrails()
{
    return guarded(false, [&] {
        CSQLite3Statement stmt = m_db->compileStatement("delete from T_VLO_TRAILS where Trail_Type = ?");
        stmt.bindInt(1, TRAIL_TYPE_IMAGE);
        stmt.execute();
        return true;
    });
}

bool CStorageInterface::getNotePageCount(int& count)
{
    // The one method that leaves the last error text alone.
    std::lock_guard<std::mutex> lock(m_mutex);
    try {
        CSQLite3Query query =
            m_db->runQuery("select Page_Index from T_VLO_TRAILS order by Page_Index desc limit 1");
        // This is the highest page number, not a count of pages in use: trails on pages 1 and 5
        // give 5, and an empty table gives 1. It is taken over all notes.
        count = query.atEnd() ? 1 : query.intField("Page_Index", 1);
        return true;
    } catch (const CSQLite3Exception&) {
        return false;
    }
}

// The note and page arguments decide where the trails go; the Note_ID and Page_Index inside each
// record are ignored.
bool CStorageInterface::saveNoteTrails(const int& noteId, const std::vector<tagTrails>& trails, int page,
                                       bool replace)
{
    return guarded(true, [&] {
        // Replacing removes the note's trails on all pages, not just on the given one. If a later
        // insert fails, the transaction brings them back.
        if (replace) {
            CSQLite3Statement remove = m_db->compileStatement("delete from T_VLO_TRAILS where Note_ID = ?");
            remove.bindInt(1, noteId);
            remove.execute();
        }
        // Leaves out Trail_Unique, so these rows can later be updated or deleted by their Trail_ID
        // only.
        CSQLite3Statement insert = m_db->compileStatement(
            "insert into T_VLO_TRAILS(Note_ID, Trail_StartTime, Trail_EndTime, Trail_Data, Trail_Color, "
            "Trail_Type, Page_Index)values(?,?,?,?,?,?,?)");
        for (const tagTrails& trail : trails) {
            insert.bindInt(1, noteId);
            insert.bindText(2, trail.Trail_StartTime.c_str());
            insert.bindText(3, trail.Trail_EndTime.c_str());
            insert.bindText(4, trail.Trail_Data.c_str());
            insert.bindText(5, trail.Trail_Color.c_str());
            insert.bindInt(6, trail.Trail_Type);
            insert.bindInt(7, page);
            insert.execute();
        }
        return true;
    });
}

// Fills in NoteID and NoteTime for the caller. The generated NoteKey is stored but not handed
// back.
bool CStorageInterface::createNote(tagNote& note)
{
    return guarded(true, [&] {
        CSQLite3Statement stmt = m_db->compileStatement(
            "insert into T_VLO_NOTE(NoteKey, NoteName, NoteCreateTime, NoteUpdateTime, "
            "\t\t\t\t\t\t\t NoteOrientation, NoteDeviceType)values(?,?,?,?,?,?)");
        const std::string now = getCurrentTime();
        stmt.bindText(1, newUuid().c_str());
        stmt.bindText(2, note.NoteName.c_str());
        stmt.bindText(3, now.c_str());
        stmt.bindText(4, now.c_str());
        stmt.bindInt(5, note.NoteOrientation);
        stmt.bindInt(6, note.NoteDeviceType);
        // Set before the insert runs, so the caller's note carries the new time even if the insert
        // fails.
        note.NoteTime = now;
        const int changes = stmt.execute();
        // Read inside the same locked operation, because any later insert on this connection would
        // replace the value.
        note.NoteID = static_cast<int32_t>(m_db->lastInsertId());
        return changes > 0;
    });
}

// Saves orientation, device type and update time; a changed name is not written. An unknown NoteID
// returns false without a new error text.
bool CStorageInterface::updateNote(const tagNote& note)
{
    return guarded(false, [&] {
        CSQLite3Statement stmt =
            m_db->compileStatement("update T_VLO_NOTE set NoteOrientation = ?, NoteUpdateTime = ?, "
                                   "\t\t\t\t\t\t\t NoteDeviceType = ? where NoteID = ?");
        const std::string now = getCurrentTime();
        stmt.bindInt(1, note.NoteOrientation);
        stmt.bindText(2, now.c_str());
        stmt.bindInt(3, note.NoteDeviceType);
        stmt.bindInt(4, note.NoteID);
        return stmt.execute() > 0;
    });
}

// Appends to the list without clearing it. NoteTime receives the creation time, and the stored
// device type is not read back.
bool CStorageInterface::getNoteList(std::vector<tagNote>& notes)
{
    return guarded(false, [&] {
        for (CSQLite3Query query = m_db->runQuery("select * from T_VLO_NOTE"); !query.atEnd();
             query.nextRow()) {
            tagNote note;
            note.NoteID = query.intField("NoteID", 0);
            note.NoteName = query.textField("NoteName", "");
            note.NoteTime = query.textField("NoteCreateTime", "");
            note.NoteOrientation = query.intField("NoteOrientation", 0);
            notes.push_back(std::move(note));
        }
        return true;
    });
}

// The trails are deleted explicitly because the tables declare no foreign key that would do it. An
// unknown id deletes nothing and still returns true.
bool CStorageInterface::deleteNote(const int& noteId)
{
    return guarded(true, [&] {
        CSQLite3Statement note = m_db->compileStatement("delete from T_VLO_NOTE where NoteID =?");
        note.bindInt(1, noteId);
        note.execute();
        CSQLite3Statement trails = m_db->compileStatement("delete from T_VLO_TRAILS where Note_ID = ?");
        trails.bindInt(1, noteId);
        trails.execute();
        return true;
    });
}

// ---- Classes, students and the installation key ----

bool CStorageInterface::getAllClassInfo(std::vector<sClassInfo>& classes)
{
    // Appends without clearing, unlike getClassStudentInfo below.
    return guarded(false, [&] {
        for (CSQLite3Query query = m_db->runQuery("select ClassID,ClassName from T_VLO_CLASS");
             !query.atEnd(); query.nextRow()) {
            classes.push_back(sClassInfo{query.intField("ClassID", 0), query.textField("ClassName", "")});
        }
        return true;
    });
}

bool CStorageInterface::getClassStudentInfo(int classId, std::set<sStudentInfo>& students)
{
    return guarded(false, [&] {
        // Done before the query, so that a failure cannot leave the students of another class in
        // the set.
        students.clear();
        CSQLite3Statement stmt = m_db->compileStatement("select * from T_VLO_STU where ClassID = ?");
        stmt.bindInt(1, classId);
        // The set keeps the first student of each device number.
        for (CSQLite3Query query = stmt.query(); !query.atEnd(); query.nextRow()) {
            students.insert(sStudentInfo{query.intField("DeviceId", 0), query.intField("GroupId", 0),
                                         query.textField("StudentName", "")});
        }
        return true;
    });
}

// A row holds device number, group and name: "12", "3", "Ann" is stored as device 12 in group 3.
// The map's keys are not used. The class is created even if no row qualifies, and importing the
// same name again adds another class.
bool CStorageInterface::importClassInfo(int& classId, const std::string& className,
                                        const std::map<int, std::vector<std::string>>& rows)
{
    return guarded(true, [&] {
        CSQLite3Statement addClass = m_db->compileStatement("insert into T_VLO_CLASS(ClassName)values(?) ");
        addClass.bindText(1, className.c_str());
        addClass.execute();
        // Taken before the students are added, as each of those inserts changes the last row id.
        // If the import fails later, classId holds the id of a class that was rolled back.
        classId = static_cast<int>(m_db->lastInsertId());

        CSQLite3Statement addStudent = m_db->compileStatement(
            "insert into T_VLO_STU(ClassID, DeviceId, GroupId, StudentName)values(?,?,?,?)");
        for (const auto& row : rows) {
            const std::vector<std::string>& cells = row.second;
            if (cells.empty())
                continue;
            const long long deviceId = readInteger(cells[0]);
            // Tested while still 64 bits wide: narrowed first, 4294967297 would typically become 1
            // and pass. Rows outside 0 to 60 are skipped silently, while a cell without digits
            // reads as 0 and is kept.
            if (deviceId < 0 || deviceId > 60)
                continue;
            addStudent.bindInt(1, classId);
            addStudent.bindInt(2, static_cast<int>(deviceId));
            // A missing group becomes 0 and a missing name an empty text, so the row "5" alone is
            // enough to store device 5.
            addStudent.bindInt(3, cells.size() > 1 ? clampToInt(readInteger(cells[1])) : 0);
            addStudent.bindText(4, cells.size() > 2 ? cells[2].c_str() : "");
            addStudent.execute();
        }
        return true;
    });
}

// Removes the class and its students together, so a failure in between cannot leave students
// without a class.
bool CStorageInterface::deleteClass(int classId)
{
    return guarded(true, [&] {
        CSQLite3Statement removeClass = m_db->compileStatement("delete from T_VLO_CLASS where ClassID=? ");
        removeClass.bindInt(1, classId);
        removeClass.execute();
        CSQLite3Statement removeStudents = m_db->compileStatement("delete from T_VLO_STU where ClassID=?");
        removeStudents.bindInt(1, classId);
        removeStudents.execute();
        return true;
    });
}

// The first call creates the key and later calls return the stored one. The lock spans the lookup
// and the insert, so two threads cannot both find the table empty.
bool CStorageInterface::getAppUniqueKey(std::string& key)
{
    return guarded(false, [&] {
        {
            // Lives in its own block so that the select is finalized before the insert below runs.
            CSQLite3Query query = m_db->runQuery("select appUniqueKey from T_VLO_USERKEYMGR");
            if (!query.atEnd()) {
                key = query.textField("appUniqueKey", "");
                return true;
            }
        }
        // Assigned before it is stored, so after a false result the caller may hold a key that was
        // not saved.
        key = newUuid();
        CSQLite3Statement stmt =
            m_db->compileStatement("insert into T_VLO_USERKEYMGR(appUniqueKey)values(?)");
        stmt.bindText(1, key.c_str());
        return stmt.execute() > 0;
    });
}
