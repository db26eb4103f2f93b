#pragma once

// Helpers shared by the storage tests: a private application folder and the sqlcipher shell.

#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloWait.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Points the application folder at a fresh temporary folder for the fixture's lifetime.
class AppDirFixture
{
public:
    AppDirFixture() { VloAppDir::setOverride(m_dir.path()); }
    ~AppDirFixture() { VloAppDir::setOverride(QString()); }
    AppDirFixture(const AppDirFixture&) = delete;
    AppDirFixture& operator=(const AppDirFixture&) = delete;

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

constexpr const char* kShellMarker = "-- output --";

struct ShellResult
{
    int exitCode = -1;
    QString out;
    QString err;
    QStringList lines() const { return out.split('\n', Qt::SkipEmptyParts); }
};

// Runs the sqlcipher shell on a database file: the key pragma (when a key is given), then the
// SQL text, read from standard input.
inline ShellResult runSqlcipher(const QString& dbPath, const QString& key, const QString& sql)
{
    ShellResult result;
    QProcess shell;
    shell.start(QStringLiteral(VLO_SQLCIPHER_TOOL), {QStringLiteral("-batch"), dbPath});
    if (!shell.waitForStarted(VloWait::kChildWaitMs))
        return result;
    QString script;
    if (!key.isNull())
        script += QStringLiteral("PRAGMA key='%1';\n").arg(key);
    // Some shells answer the key pragma with "ok": the marker separates that from the SQL's output.
    script += QStringLiteral("select '%1';\n").arg(QLatin1String(kShellMarker)) + sql + '\n';
    shell.write(script.toUtf8());
    shell.closeWriteChannel();
    if (!shell.waitForFinished(VloWait::kDiskWaitMs)) {
        shell.kill();
        shell.waitForFinished();
        return result;
    }
    result.exitCode = shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
    result.out = QString::fromUtf8(shell.readAllStandardOutput());
    result.err = QString::fromUtf8(shell.readAllStandardError());
    const QString marker = QLatin1String(kShellMarker) + '\n';
    const int start = result.out.indexOf(marker);
    result.out = start < 0 ? QString() : result.out.mid(start + marker.size());
    return result;
}

inline QByteArray fileHead(const QString& path, int size)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.read(size);
}
