#pragma once

#include "CSQLite3Query.h"
#include "CSQLite3Statement.h"

#include <sqlite3.h>

#include <string>

// One SQLite connection (SQLCipher: the file may be keyed). Every failure raises a
// CSQLite3Exception.
class CSQLite3DB
{
public:
    static constexpr int kDefaultBusyTimeoutMs = 60000;

    CSQLite3DB() = default;
    CSQLite3DB(const CSQLite3DB&) = delete;
    CSQLite3DB& operator=(const CSQLite3DB&) = delete;
    virtual ~CSQLite3DB();

    // path is UTF-8; key may be null for a plain file. A wrong key shows at the first statement.
    void open(const char* path, const char* key);
    // Succeeds while statements are still compiled; the connection ends when the last is finalized.
    void close();
    bool isOpen() const { return m_db != nullptr; }
    // SQLCipher gives a connection to a missing or empty file a salt of its own, which the file
    // never receives when another process creates it meanwhile: that connection cannot read the
    // file. Reopens such a connection once the file has content.
    void reopenIfCreatedSinceOpen();

    // For statements that return no rows. Any result but done or a row raises.
    void runStatement(const char* sql);
    // Positioned on the first row (or at the end); the query owns its compiled statement.
    CSQLite3Query runQuery(const char* sql);
    CSQLite3Statement compileStatement(const char* sql);
    bool hasTable(const char* table);
    sqlite3_int64 lastInsertId();
    void setBusyTimeout(int milliseconds);

private:
    void checkDB() const;
    sqlite3_stmt* compile(const char* sql);
    [[noreturn]] void raise(int code);

    sqlite3* m_db = nullptr;
    std::string m_path;
    std::string m_key;
    bool m_hasKey = false;
    bool m_openedEmpty = false;
    int m_busyTimeoutMs = kDefaultBusyTimeoutMs;
};
