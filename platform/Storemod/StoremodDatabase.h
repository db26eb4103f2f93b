#pragma once

#include <QString>

#include <cstdint>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

// One keyed SQLCipher connection. Opening checks the key at once (a wrong key or a file that
// is not a database fails here, not at the first query). Values only ever reach SQL as bound
// parameters.
class StoremodDatabase
{
public:
    enum Mode
    {
        ReadOnly,
        CreateIfMissing
    };

    StoremodDatabase() = default;
    ~StoremodDatabase();
    StoremodDatabase(const StoremodDatabase&) = delete;
    StoremodDatabase& operator=(const StoremodDatabase&) = delete;

    bool open(const QString& path, const QString& key, Mode mode);
    bool isOpen() const { return m_db != nullptr; }
    void close();
    // Statements without parameters and results (schema, transactions).
    bool exec(const char* sql);
    int64_t lastInsertId() const;
    sqlite3* handle() const { return m_db; }

private:
    sqlite3* m_db = nullptr;
};

// A prepared statement with bound parameters (1-based), finalised with the object.
class StoremodStatement
{
public:
    StoremodStatement(const StoremodDatabase& db, const char* sql);
    ~StoremodStatement();
    StoremodStatement(const StoremodStatement&) = delete;
    StoremodStatement& operator=(const StoremodStatement&) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    void bind(int index, int64_t value);
    void bind(int index, const std::string& text);
    // True while a row is there; `failed()` tells an error from the end of the rows.
    bool next();
    bool failed() const { return m_failed; }
    // Runs a statement that returns no rows; true when it completed.
    bool run();

    int64_t integer(int column) const;
    std::string text(int column) const;

private:
    sqlite3_stmt* m_stmt = nullptr;
    bool m_failed = false;
};
