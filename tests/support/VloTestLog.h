#pragma once

#include "VloLog.h"

#include <QFile>
#include <QString>

namespace VloTestLog {

// Sends this process's log to logFile, relative to folder, through a configuration written
// there as a program's own would be. Only for tests that link the log (Vlo_SysBase). False when
// the configuration cannot be written.
inline bool intoFile(const QString& folder, const QString& logFile)
{
    QFile properties(folder + QStringLiteral("/log4qt.properties"));
    if (!properties.open(QIODevice::WriteOnly))
        return false;
    properties.write("log4j.rootLogger=INFO, file\nlog4j.appender.file.File=" + logFile.toUtf8() + '\n');
    properties.close();
    QString path = properties.fileName();
    VloLog::instance()->init(path);
    return true;
}

} // namespace VloTestLog
