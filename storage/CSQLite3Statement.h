#pragma once

#include "CSQLite3Query.h"

#include <sqlite3.h>

// A compiled statement with bound parameters (1-based indexes), reusable after execute.
class CSQLite3Statement
{
public:
    CSQLite3Statement() = default;
    CSQLite3Statement(sqlite3* db, sqlite3_stmt* stmt);
    // Moving takes over the other statement's compiled statement; the source is left without one.
    CSQLite3Statement(CSQLite3Statement&& other) noexcept;
    CSQLite3Statement& operator=(CSQLite3Statement&& other) noexcept;
    CSQLite3Statement(const CSQLite3Statement&) = delete;
    CSQLite3Statement& operator=(const CSQLite3Statement&) = delete;
    virtual ~CSQLite3Statement();

    // SQLite keeps its own copy of the text.
    void bindText(int index, const char* value);
    void bindInt(int index, int value);
    // Zero-extended into 64 bits, so keys from 2147483648 up stay positive.
    void bindUnsigned(int index, unsigned int value);

    // Runs to the end and returns the number of changed rows; the statement is then reset.
    int execute();
    // Steps once; the query borrows this statement, which must outlive it.
    CSQLite3Query query();
    void reset();
    void finalize();

private:
    void checkDB() const;
    void checkVM() const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};
