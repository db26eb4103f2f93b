#pragma once

#include <sqlite3.h>

#include <QString>

#include <cstring>
#include <string>
#include <vector>

// A second, independent connection to one of the engine's keyed database files, so a test can
// lay out rows the engine only reads, or hold a lock the engine has to wait for.
class KeyedDatabase
{
public:
    KeyedDatabase(const QString& path, const char* key)
    {
        const QByteArray file = path.toUtf8();
        if (sqlite3_open(file.constData(), &m_db) == SQLITE_OK)
            m_ok = sqlite3_key(m_db, key, static_cast<int>(std::strlen(key))) == SQLITE_OK;
    }
    ~KeyedDatabase() { sqlite3_close(m_db); }
    KeyedDatabase(const KeyedDatabase&) = delete;
    KeyedDatabase& operator=(const KeyedDatabase&) = delete;

    bool exec(const std::string& sql)
    {
        char* error = nullptr;
        const bool ok = m_ok && sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
        if (error) {
            m_lastError = error;
            sqlite3_free(error);
        }
        return ok;
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> values;
        sqlite3_stmt* statement = nullptr;
        if (!m_ok || sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            return values;
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const unsigned char* text = sqlite3_column_text(statement, 0);
            values.emplace_back(text ? reinterpret_cast<const char*>(text) : "");
        }
        sqlite3_finalize(statement);
        return values;
    }
    const std::string& lastError() const { return m_lastError; }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
    std::string m_lastError;
};
