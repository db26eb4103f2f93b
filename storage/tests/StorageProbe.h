#pragma once

// A second connection on a database file for tests to look at (or prepare) rows directly.

#include "CSQLite3DB.h"
#include "CSQLite3Exception.h"

#include <QStringList>

class StorageProbe
{
public:
    StorageProbe(const QString& path, const char* key) { m_db.open(path.toUtf8().constData(), key); }

    // Each row as its columns joined by "|", NULL as "<null>".
    QStringList rows(const char* sql)
    {
        QStringList result;
        for (CSQLite3Query q = m_db.runQuery(sql); !q.atEnd(); q.nextRow()) {
            QStringList columns;
            for (int i = 0; i < q.numFields(); ++i)
                columns << QString::fromUtf8(q.textField(i, "<null>"));
            result << columns.join('|');
        }
        return result;
    }
    QString value(const char* sql) { return rows(sql).value(0); }
    void run(const char* sql) { m_db.runStatement(sql); }

private:
    CSQLite3DB m_db;
};
