/*
 * Owns one compiled statement and carries it through binding, running and reset. Parameters are
 * bound first, then execute runs a write to its end, or query steps to the first row and lends the
 * statement to a CSQLite3Query. SQLite refuses new bindings while a statement is in the middle of
 * a run, so it has to be reset before it is bound again; execute does this itself, query leaves it
 * to the caller.
 */
#include "CSQLite3Statement.h"

#include "CSQLite3Exception.h"

#include <utility>

CSQLite3Statement::CSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}

CSQLite3Statement::CSQLite3Statement(CSQLite3Statement&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr))
{
}

CSQLite3Statement& CSQLite3Statement::operator=(CSQLite3Statement&& other) noexcept
{
    // Self-assignment must not finalize the statement being kept.
    if (this != &other) {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

CSQLite3Statement::~CSQLite3Statement()
{
    if (m_stmt)
        sqlite3_finalize(m_stmt);
}

void CSQLite3Statement::bindText(int index, const char* value)
{
    checkDB();
    checkVM();
    // The length -1 makes SQLite read up to the terminating zero, so text is cut at an embedded
    // zero. A null value binds NULL.
    const int rc = sqlite3_bind_text(m_stmt, index, value, -1, SQLITE_TRANSIENT);
    if (rc != SQLITE_OK)
        throw CSQLite3Exception(rc, "Error binding string param");
}

void CSQLite3Statement::bindInt(int index, int value)
{
    checkDB();
    checkVM();
    const int rc = sqlite3_bind_int(m_stmt, index, value);
    if (rc != SQLITE_OK)
        throw CSQLite3Exception(rc, "Error binding int param");
}

void CSQLite3Statement::bindUnsigned(int index, unsigned int value)
{
    checkDB();
    checkVM();
    const int rc = sqlite3_bind_int64(m_stmt, index, static_cast<sqlite3_int64>(value));
    if (rc != SQLITE_OK)
        throw CSQLite3Exception(rc, "Error binding unsigned int param");
}

// An update or delete that matches nothing returns 0 and is no error. Bound values survive the
// reset, so a loop has to bind again whatever changes.
int CSQLite3Statement::execute()
{
    checkDB();
    checkVM();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        const int changes = sqlite3_changes(m_db);
        const int resetRc = sqlite3_reset(m_stmt);
        if (resetRc != SQLITE_OK)
            throw CSQLite3Exception(resetRc, sqlite3_errmsg(m_db));
        return changes;
    }
    // Anything but done (a row, busy, an I/O error) is a failure: nothing may pass as written.
    CSQLite3Exception error(rc, sqlite3_errmsg(m_db));
    // Makes the statement usable again after the failure; the error text was copied beforehand.
    sqlite3_reset(m_stmt);
    throw error;
}

// Calling this again without reset continues from the current row instead of starting over.
CSQLite3Query CSQLite3Statement::query()
{
    checkDB();
    checkVM();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW || rc == SQLITE_DONE)
        return CSQLite3Query(m_db, m_stmt, rc == SQLITE_DONE, false);
    CSQLite3Exception error(rc, sqlite3_errmsg(m_db));
    sqlite3_reset(m_stmt);
    throw error;
}

void CSQLite3Statement::reset()
{
    checkDB();
    checkVM();
    // SQLite repeats the error of the last step here, so a reset can raise for a failure that
    // happened earlier.
    const int rc = sqlite3_reset(m_stmt);
    if (rc != SQLITE_OK)
        throw CSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

void CSQLite3Statement::finalize()
{
    checkDB();
    checkVM();
    const int rc = sqlite3_finalize(m_stmt);
    // Cleared even on failure, because SQLite has destroyed the statement either way.
    m_stmt = nullptr;
    if (rc != SQLITE_OK)
        throw CSQLite3Exception(rc, sqlite3_errmsg(m_db));
}

void CSQLite3Statement::checkDB() const
{
    if (!m_db)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Database not open");
}

void CSQLite3Statement::checkVM() const
{
    if (!m_stmt)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "NULL Virtual Machine pointer");
}
