/*
 * Walks the rows of a statement that has already been stepped once, and reads fields by index or
 * name. Whether the query finalizes that statement depends on the ownership flag given at
 * construction. A query without a statement, because it was moved from, finalized or failed,
 * raises when a row or field is asked for.
 */
#include "CSQLite3Query.h"

#include "CSQLite3Exception.h"

#include <cstring>
#include <utility>

// The caller passes the outcome of the first step as atEnd; the column count is read once and
// reused for index checks.
CSQLite3Query::CSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement)
    : m_db(db), m_stmt(stmt), m_atEnd(atEnd), m_columns(stmt ? sqlite3_column_count(stmt) : 0),
      m_ownsStatement(ownsStatement)
{
}

// Emptying the source leaves one object to finalize the statement.
CSQLite3Query::CSQLite3Query(CSQLite3Query&& other) noexcept
    : m_db(other.m_db), m_stmt(std::exchange(other.m_stmt, nullptr)), m_atEnd(other.m_atEnd),
      m_columns(other.m_columns), m_ownsStatement(other.m_ownsStatement)
{
}

CSQLite3Query& CSQLite3Query::operator=(CSQLite3Query&& other) noexcept
{
    // Without this test, self-assignment would finalize the very statement it is about to keep.
    if (this != &other) {
        release();
        m_db = other.m_db;
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_atEnd = other.m_atEnd;
        m_columns = other.m_columns;
        m_ownsStatement = other.m_ownsStatement;
    }
    return *this;
}

CSQLite3Query::~CSQLite3Query()
{
    release();
}

void CSQLite3Query::release() noexcept
{
    if (m_stmt && m_ownsStatement)
        sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
}

void CSQLite3Query::nextRow()
{
    checkVM();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_DONE) {
        m_atEnd = true;
        return;
    }
    if (rc == SQLITE_ROW)
        return;
    // The message is copied first, because finalizing or resetting may change what the connection
    // reports.
    CSQLite3Exception error(rc, sqlite3_errmsg(m_db));
    // A borrowed statement stays its owner's: it is reset, never finalized behind its back.
    if (m_ownsStatement)
        sqlite3_finalize(m_stmt);
    else
        sqlite3_reset(m_stmt);
    m_stmt = nullptr;
    // Ends loops that test atEnd, even if the caller swallows the exception.
    m_atEnd = true;
    throw error;
}

// SQLite hands back the low 32 bits of a larger integer, so a stored 4294967295 reads as -1.
int CSQLite3Query::intField(int index, int defaultValue)
{
    checkIndex(index);
    // Asked before the value is read, since a NULL would otherwise come back as 0 and hide the
    // default.
    if (sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return defaultValue;
    return sqlite3_column_int(m_stmt, index);
}

int CSQLite3Query::intField(const char* name, int defaultValue)
{
    return intField(fieldIndex(name), defaultValue);
}

// The returned pointer belongs to SQLite and lasts until the next step, reset or finalize; callers
// copy what they keep.
const char* CSQLite3Query::textField(int index, const char* defaultValue)
{
    checkIndex(index);
    if (sqlite3_column_type(m_stmt, index) == SQLITE_NULL)
        return defaultValue;
    return reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, index));
}

const char* CSQLite3Query::textField(const char* name, const char* defaultValue)
{
    return textField(fieldIndex(name), defaultValue);
}

// Compares case-sensitively and returns the first match when names repeat.
int CSQLite3Query::fieldIndex(const char* name)
{
    checkVM();
    if (name) {
        for (int i = 0; i < m_columns; ++i) {
            const char* column = sqlite3_column_name(m_stmt, i);
            if (column && std::strcmp(name, column) == 0)
                return i;
        }
    }
    throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Invalid field name requested");
}

void CSQLite3Query::finalize()
{
    if (m_stmt && m_ownsStatement) {
        const int rc = sqlite3_finalize(m_stmt);
        // Cleared before the throw, so that the destructor does not finalize it a second time.
        m_stmt = nullptr;
        if (rc != SQLITE_OK)
            throw CSQLite3Exception(rc, sqlite3_errmsg(m_db));
    }
}

void CSQLite3Query::checkVM() const
{
    if (!m_stmt)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "NULL Virtual Machine pointer");
}

void CSQLite3Query::checkIndex(int index) const
{
    checkVM();
    if (index < 0 || index >= m_columns)
        throw CSQLite3Exception(CSQLite3Exception::kLayerError, "Invalid field index requested");
}
