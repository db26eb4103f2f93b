#include "CSQLite3DB.h"

#include "CSQLite3Exception.h"

#include <sys/stat.h>

#include <cstring>

CSQLite3DB::~CSQLite3DB()
{
    try {
        close();
    } catch (const CSQLite3Exception&) {
        // The connection cannot report anything any more.
    }
}

namespace {
bool fileHasContent(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && info.st_size > 0;
}
} // namespace

void CSQLite3DB::open(const char* path, const char* key)
{
    m_path = path ? path : "";
    m_hasKey = key != nullptr;
    m_key = key ? key : "";
    m_openedEmpty = !fileHasContent(m_path);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open(path, &db);
    if (rc != SQLITE_OK) {
        // SQLite hands out a handle even when opening fails; it only carries the message.
        CSQLite3Exception error(rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        sqlite3_close(db);
        throw error;
    }
    m_db = db;
    if (key)
        sqlite3_key(m_db, key, static_cast<int>(std::strlen(key)));
    setBusyTimeout(m_busyTimeoutMs);
}

void CSQLite3DB::reopenIfCreatedSinceOpen()
{
    if (!m_db || !m_openedEmpty || !fileHasContent(m_path))
        return;
    const std::string path = m_path;
    const std::string key = m_key;
    const bool hasKey = m_hasKey;
    close();
    open(path.c_str(), hasKey ? key.c_str() : nullptr);
}

void CSQLite3DB::close()
{
    if (!m_db)
        return;
    // Statements still compiled belong to their CSQLite3Statement or CSQLite3Query objects, which
    // finalize them later; closing "v2" lets the connection go away once they have.
    const int rc = sqlite3_close_v2(m_db);
    if (rc != SQLITE_OK)
        raise(rc);
    m_db = nullptr;
}

void CSQLite3DB::runStatement(const char* sql)
{
    checkDB();
    sqlite3_stmt* stmt = compile(sql);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE || rc == SQLITE_ROW) {
        sqlite3_finalize(stmt);
        return;
    }
    // Anything else (an error, busy past the timeout, I/O) is raised: nothing passes as done.
    CSQLite3Exception error(rc, sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    throw error;
}

CSQLite3Query CSQLite3DB::runQuery(const char* sql)
{
    checkDB();
    sqlite3_stmt* stmt = compile(sql);
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return CSQLite3Query(m_db, stmt, rc == SQLITE_DONE, true);
    CSQLite3Exception error(rc, sqlite3_errmsg(m_db));
    sqlite3_finalize(stmt);
    throw error;
}

CSQLite3Statement CSQLite3DB::compileStatement(const char* sql)
{
    checkDB();
    return CSQLite3Statement(m_db, compile(sql));
}

bool CSQLite3DB::hasTable(const char* table)
{
    CSQLite3Statement stmt =
        compileStatement("select count(*) from sqlite_master where type='table' and name=?");
    stmt.bindText(1, table);
    CSQLite3Query query = stmt.query();
    if (query.atEnd() || query.numFields() < 1)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Invalid scalar query");
    return query.intField(0) > 0;
}

sqlite3_int64 CSQLite3DB::lastInsertId()
{
    checkDB();
    return sqlite3_last_insert_rowid(m_db);
}

void CSQLite3DB::setBusyTimeout(int milliseconds)
{
    m_busyTimeoutMs = milliseconds;
    if (m_db)
        sqlite3_busy_timeout(m_db, milliseconds);
}

void CSQLite3DB::checkDB() const
{
    if (!m_db)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Database not open");
}

sqlite3_stmt* CSQLite3DB::compile(const char* sql)
{
    // The v2 interface compiles a statement again by itself when another connection changed the
    // schema, and its step reports the precise result code.
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr);
    if (rc != SQLITE_OK)
        raise(rc);
    if (!stmt) // the text held no statement
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "NULL Virtual Machine pointer");
    return stmt;
}

void CSQLite3DB::raise(int code)
{
    throw CSQLite3Exception(code, sqlite3_errmsg(m_db));
}
