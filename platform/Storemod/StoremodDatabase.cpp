/*
 * Wraps one SQLCipher connection and the statements prepared on it. Errors come back as values: a
 * failed open leaves the handle null, and a failed prepare or bind sets a flag that makes next()
 * and run() return false, so callers may bind without checks and test once at the end.
 */
#include "StoremodDatabase.h"

#include <sqlite3.h>

namespace {
constexpr int kBusyTimeoutMs = 10000;
}

StoremodDatabase::~StoremodDatabase()
{
    close();
}

bool StoremodDatabase::open(const QString& path, const QString& key, Mode mode)
{
    close();
    const int flags = mode == ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const QByteArray file = path.toUtf8();
    // SQLite usually hands back a handle even when opening fails, and it has to be closed too.
    if (sqlite3_open_v2(file.constData(), &m_db, flags | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    const QByteArray secret = key.toUtf8();
    // Set before the schema read below, which can itself meet another connection's lock.
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    // A wrong key only shows when a page is read: read the schema now.
    if (sqlite3_key(m_db, secret.constData(), secret.size()) != SQLITE_OK ||
        sqlite3_exec(m_db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        close();
        return false;
    }
    return true;
}

void StoremodDatabase::close()
{
    if (m_db)
        sqlite3_close_v2(m_db);
    // A second close, such as the destructor's after an explicit one, then does nothing.
    m_db = nullptr;
}

bool StoremodDatabase::exec(const char* sql)
{
    return m_db && sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

int64_t StoremodDatabase::lastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

StoremodStatement::StoremodStatement(const StoremodDatabase& db, const char* sql)
{
    if (!db.handle() || sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        m_failed = true;
    }
}

StoremodStatement::~StoremodStatement()
{
    sqlite3_finalize(m_stmt);
}

void StoremodStatement::bind(int index, int64_t value)
{
    if (m_stmt && sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        m_failed = true;
}

// SQLITE_TRANSIENT makes SQLite copy the text, so a temporary may be passed.
void StoremodStatement::bind(int index, const std::string& text)
{
    if (m_stmt &&
        sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
}

// Do not call again after the last row: sqlite3_step would start the statement anew.
bool StoremodStatement::next()
{
    if (!m_stmt || m_failed)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        m_failed = true;
    return false;
}

bool StoremodStatement::run()
{
    next();
    return m_stmt && !m_failed;
}

int64_t StoremodStatement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string StoremodStatement::text(int column) const
{
    // Fetch the text before its byte count, so that the count is for the UTF-8 form; NULL gives an
    // empty string.
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    return bytes ? std::string(bytes, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string();
}
