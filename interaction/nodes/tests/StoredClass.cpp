/*
 * Writes a class of students into a keyed SQLite file for the tests, one inserted row per device.
 * A single flag carries success through: the first failing step ends the work, and the database is
 * still closed.
 */
#include "StoredClass.h"

#include <QFile>

#include <sqlite3.h>

namespace StoredClass {

QString chineseName()
{
    return QString::fromUtf8("张小明");
}

QString longName()
{
    return QStringLiteral("Maximilian Alexander Bartholomew Featherstonehaugh");
}

bool write(const QString& appDir, int classId, int count)
{
    sqlite3* db = nullptr;
    const QByteArray key("fimbrask");
    // The key has to be set straight after opening, before a statement touches the file. An
    // existing table is kept, so a second call adds rows to it.
    bool ok = sqlite3_open(QFile::encodeName(appDir + "/storage.dat").constData(), &db) == SQLITE_OK &&
              sqlite3_key(db, key.constData(), key.size()) == SQLITE_OK &&
              sqlite3_exec(db,
                           "CREATE TABLE IF NOT EXISTS T_VLO_STU(ClassID INTEGE,DeviceId INTEGE,"
                           "GroupId INTEGE,StudentName CHAR(32));",
                           nullptr, nullptr, nullptr) == SQLITE_OK;
    for (int device = 1; ok && device <= count; ++device) {
        const QString name = device == 1   ? chineseName()
                             : device == 2 ? longName()
                                           : QString::fromUtf8("学生%1").arg(device);
        const QByteArray utf8 = name.toUtf8();
        sqlite3_stmt* insert = nullptr;
        // The third value is the group, by integer division: devices 1 to 5 give 1, device 6 gives
        // 2.
        ok = sqlite3_prepare_v2(db, "INSERT INTO T_VLO_STU VALUES(?,?,?,?)", -1, &insert, nullptr) ==
                 SQLITE_OK &&
             sqlite3_bind_int(insert, 1, classId) == SQLITE_OK &&
             sqlite3_bind_int(insert, 2, device) == SQLITE_OK &&
             sqlite3_bind_int(insert, 3, (device - 1) / 5 + 1) == SQLITE_OK &&
             sqlite3_bind_text(insert, 4, utf8.constData(), utf8.size(), SQLITE_TRANSIENT) == SQLITE_OK &&
             sqlite3_step(insert) == SQLITE_DONE;
        // Also runs after a failed prepare, where the statement is null and this does nothing.
        sqlite3_finalize(insert);
    }
    sqlite3_close(db);
    return ok;
}

} // namespace StoredClass
