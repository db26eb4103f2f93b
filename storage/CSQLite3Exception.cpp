/*
 * Formats SQLite result codes and details into one message, held in memory from SQLite's allocator
 * and freed with the exception.
 */
#include "CSQLite3Exception.h"

#include <sqlite3.h>

// The message is formatted before detail is released, since it is built from it. Code 5 with the
// detail "database is locked" reads "SQLITE_BUSY[5]: database is locked".
CSQLite3Exception::CSQLite3Exception(int code, const char* detail, bool releaseDetail)
    : m_code(code), m_message(sqlite3_mprintf("%s[%d]: %s", codeName(code), code, detail ? detail : ""))
{
    if (releaseDetail && detail)
        sqlite3_free(const_cast<char*>(detail));
}

// Copies the text, not the pointer: throwing a local exception object can copy it, and two objects
// sharing one message would free it twice.
CSQLite3Exception::CSQLite3Exception(const CSQLite3Exception& other)
    : m_code(other.m_code), m_message(other.m_message ? sqlite3_mprintf("%s", other.m_message) : nullptr)
{
}

CSQLite3Exception::~CSQLite3Exception()
{
    sqlite3_free(m_message);
}

// Knows primary codes and the layer's own 1000. An extended code such as 2067 yields
// UNKNOWN_ERROR. The results are literals, so nobody frees them.
const char* CSQLite3Exception::codeName(int code)
{
    switch (code) {
    case 0:
        return "SQLITE_OK";
    case 1:
        return "SQLITE_ERROR";
    case 2:
        return "SQLITE_INTERNAL";
    case 3:
        return "SQLITE_PERM";
    case 4:
        return "SQLITE_ABORT";
    case 5:
        return "SQLITE_BUSY";
    case 6:
        return "SQLITE_LOCKED";
    case 7:
        return "SQLITE_NOMEM";
    case 8:
        return "SQLITE_READONLY";
    case 9:
        return "SQLITE_INTERRUPT";
    case 10:
        return "SQLITE_IOERR";
    case 11:
        return "SQLITE_CORRUPT";
    case 12:
        return "SQLITE_NOTFOUND";
    case 13:
        return "SQLITE_FULL";
    case 14:
        return "SQLITE_CANTOPEN";
    case 15:
        return "SQLITE_PROTOCOL";
    case 16:
        return "SQLITE_EMPTY";
    case 17:
        return "SQLITE_SCHEMA";
    case 18:
        return "SQLITEOOBIG";
    case 19:
        return "SQLITE_CONSTRAINT";
    case 20:
        return "SQLITE_MISMATCH";
    case 21:
        return "SQLITE_MISUSE";
    case 22:
        return "SQLITE_NOLFS";
    case 23:
        return "SQLITE_AUTH";
    case 24:
        return "SQLITE_FORMAT";
    case 25:
        return "SQLITE_RANGE";
    case 100:
        return "SQLITE_ROW";
    case 101:
        return "SQLITE_DONE";
    case kLayerError:
        return "CPPSQLITE_ERROR";
    default:
        return "UNKNOWN_ERROR";
    }
}
