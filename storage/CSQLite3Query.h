#pragma once

#include <sqlite3.h>

// The rows of a result, positioned on the current row. A query made by CSQLite3DB::runQuery
// owns its compiled statement; one made by CSQLite3Statement::query borrows the statement's.
class CSQLite3Query
{
public:
    CSQLite3Query() = default;
    CSQLite3Query(sqlite3* db, sqlite3_stmt* stmt, bool atEnd, bool ownsStatement);
    CSQLite3Query(CSQLite3Query&& other) noexcept;
    CSQLite3Query& operator=(CSQLite3Query&& other) noexcept;
    CSQLite3Query(const CSQLite3Query&) = delete;
    CSQLite3Query& operator=(const CSQLite3Query&) = delete;
    virtual ~CSQLite3Query();

    bool atEnd() const { return m_atEnd; }
    void nextRow();
    int numFields() const { return m_columns; }

    // The defaults stand in for NULL values.
    int intField(int index, int defaultValue = 0);
    int intField(const char* name, int defaultValue = 0);
    const char* textField(int index, const char* defaultValue = "");
    const char* textField(const char* name, const char* defaultValue = "");
    int fieldIndex(const char* name);

    void finalize();

private:
    void checkVM() const;
    void checkIndex(int index) const;
    void release() noexcept;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    bool m_atEnd = true;
    int m_columns = 0;
    bool m_ownsStatement = false;
};
