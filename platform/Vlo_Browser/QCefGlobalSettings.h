#pragma once

#include "VloBrowserExport.h"

#include <QList>
#include <QPair>
#include <QString>

// What a program asks of the embedded browser before QCefInit: sandbox, debugging, console log
// and profile folders, and extra Chromium switches.
class VLO_BROWSER_EXPORT QCefGlobalSettings
{
public:
    void setNoSandbox(bool noSandbox) { m_noSandbox = noSandbox; }
    bool noSandbox() const { return m_noSandbox; }

    // Allows remote debugging; it only starts when "vellopen.ini" in the application folder names
    // a port (RemoteDebugPort), and then listens on 127.0.0.1 alone.
    void setRemoteDebug(bool remoteDebug) { m_remoteDebug = remoteDebug; }
    bool remoteDebug() const { return m_remoteDebug; }

    // Lowest severity of the page console lines written to the log file, in Chromium's numbers:
    // 0 default (as 2), 1 verbose, 2 info, 3 warning, 4 error, 99 nothing.
    void setLogSeverity(int severity) { m_logSeverity = severity; }
    int logSeverity() const { return m_logSeverity; }

    void setUserDataPath(const QString& path) { m_userDataPath = path; }
    QString userDataPath() const { return m_userDataPath; }
    void setCachePath(const QString& path) { m_cachePath = path; }
    QString cachePath() const { return m_cachePath; }
    void setLogFile(const QString& path) { m_logFile = path; }
    QString logFile() const { return m_logFile; }

    // A Chromium switch, with or without its leading dashes; an empty value adds "--name" alone.
    void addCommandLineSwitch(const QString& name, const QString& value);
    QList<QPair<QString, QString>> commandLineSwitches() const { return m_switches; }

private:
    bool m_noSandbox = false;
    bool m_remoteDebug = false;
    int m_logSeverity = 0;
    QString m_userDataPath;
    QString m_cachePath;
    QString m_logFile;
    QList<QPair<QString, QString>> m_switches;
};
