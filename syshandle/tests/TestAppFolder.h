#pragma once

#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClass.h"
#include "VloDirMgr.h"
#include "VloSysData.h"

#include <QTemporaryDir>

// A private application folder for one test case, with database keys of its own, and the
// process-wide services reset around it so every case starts from a fresh process state.
class TestAppFolder
{
public:
    static constexpr const char* kStorageKey = "case-storage-key";
    static constexpr const char* kSubjectKey = "case-subject-key";

    TestAppFolder()
    {
        resetServices();
        VloAppDir::setOverride(m_dir.path());
        VloAppSettings::setValue(QStringLiteral("StorageKey"), QString::fromLatin1(kStorageKey));
        VloAppSettings::setValue(QStringLiteral("SubjectStorageKey"), QString::fromLatin1(kSubjectKey));
    }
    ~TestAppFolder()
    {
        resetServices();
        VloAppDir::setOverride(QString());
    }

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

    // Stops the trail-save worker before the objects it uses go.
    static void resetServices()
    {
        Singleton<ISyncSaveTrails>::clear();
        Singleton<VloSysData>::clear();
        Singleton<VloClass>::clear();
        Singleton<IVloStorage>::clear();
        Singleton<VloDirMgr>::clear();
    }

private:
    QTemporaryDir m_dir;
};
