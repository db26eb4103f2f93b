#pragma once

#include <QDir>
#include <QString>

// Where a student's handwriting file for one knowledge point lies: under the application
// folder's "storage" tree, in a first folder named by the knowledge id AND 31, a second named
// by the knowledge id AND 224, as "<knowledge id>_<device id>.tmp". The middleware writes by this
// rule and the readers find files by it. Header-only, so programs that link no base library can
// use it too.
class VloHandwritingPath
{
public:
    static QString rootDir(const QString& appDir) { return appDir + QStringLiteral("/storage"); }
    static QString firstFolder(int knowledgeId) { return QString::number(knowledgeId & 31); }
    static QString secondFolder(int knowledgeId) { return QString::number(knowledgeId & 224); }
    static QString fileName(int knowledgeId, int deviceId)
    {
        return QStringLiteral("%1_%2.tmp").arg(knowledgeId).arg(deviceId);
    }
    static QString filePath(const QString& appDir, int knowledgeId, int deviceId)
    {
        return rootDir(appDir) + QLatin1Char('/') + firstFolder(knowledgeId) + QLatin1Char('/') +
               secondFolder(knowledgeId) + QLatin1Char('/') + fileName(knowledgeId, deviceId);
    }
};
