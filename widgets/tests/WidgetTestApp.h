#pragma once

#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClass.h"
#include "VloDirMgr.h"
#include "VloHandle.h"
#include "VloSysData.h"

#include <sqlite3.h>

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <map>
#include <string>
#include <vector>

// A private application folder with the classroom services started in it, for one test case.
// The process-wide services are reset around it, so every case starts from a fresh state.
class WidgetTestApp
{
public:
    static constexpr const char* kStorageKey = "widget-test-key";

    WidgetTestApp()
    {
        resetServices();
        VloAppDir::setOverride(m_dir.path());
        VloAppSettings::setValue(QStringLiteral("StorageKey"), QString::fromLatin1(kStorageKey));
        VloAppSettings::setValue(QStringLiteral("SubjectStorageKey"), QStringLiteral("widget-test-subjects"));
        initVloHandle();
    }
    ~WidgetTestApp()
    {
        uninitVloHandle();
        resetServices();
        VloAppDir::setOverride(QString());
    }
    WidgetTestApp(const WidgetTestApp&) = delete;
    WidgetTestApp& operator=(const WidgetTestApp&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    bool writeFile(const QString& name, const QByteArray& content) const
    {
        QFile out(file(name));
        return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(content) == content.size();
    }

    // Stores a class whose students are given as "device|group|name"; returns its id, -1 on failure.
    static int addClass(const QString& name, const QStringList& students)
    {
        std::map<int, std::vector<std::string>> rows;
        int row = 1;
        for (const QString& student : students) {
            std::vector<std::string> cells;
            for (const QString& cell : student.split(QLatin1Char('|')))
                cells.push_back(cell.toStdString());
            rows[row++] = cells;
        }
        QString text = name;
        VloClass* classes = VloClass::instance();
        if (!classes->saveImportClassInfo(text, rows))
            return -1;
        return classes->classID(classes->classCount() - 1);
    }

    // Runs SQL on "storage.dat" through a connection of its own, to make storage refuse work.
    bool execStorage(const char* sql) const
    {
        sqlite3* db = nullptr;
        const QByteArray path = file(QStringLiteral("storage.dat")).toUtf8();
        bool ok = sqlite3_open(path.constData(), &db) == SQLITE_OK &&
                  sqlite3_key(db, kStorageKey, static_cast<int>(std::strlen(kStorageKey))) == SQLITE_OK &&
                  sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return ok;
    }

private:
    static void resetServices()
    {
        Singleton<ISyncSaveTrails>::clear();
        Singleton<VloSysData>::clear();
        Singleton<VloClass>::clear();
        Singleton<IVloStorage>::clear();
        Singleton<VloDirMgr>::clear();
    }

    QTemporaryDir m_dir;
};
