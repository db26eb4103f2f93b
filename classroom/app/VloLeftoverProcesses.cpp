#include "VloLeftoverProcesses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace VloLeftoverProcesses {
namespace {

// The start time (field 22 of /proc/<pid>/stat) and whether the process has ended and waits
// only to be reaped. False when the process is gone.
bool readStat(pid_t pid, unsigned long long& startTime, bool& zombie)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray stat = file.readAll();
    // The command name in parentheses may hold spaces and parentheses itself.
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return false;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    // fields[0] is field 3 (state); the start time is field 22.
    if (fields.size() < 20)
        return false;
    zombie = fields.at(0) == "Z";
    startTime = fields.at(19).toULongLong();
    return true;
}

bool isRunning(const Process& process)
{
    unsigned long long startTime = 0;
    bool zombie = false;
    return readStat(process.pid, startTime, zombie) && !zombie && startTime == process.startTime;
}

} // namespace

QList<Process> find(const QString& executable)
{
    QList<Process> found;
    if (executable.isEmpty())
        return found;
    // The kernel names an executable by its real path: the folder's links resolved (the file
    // itself may be gone).
    const QFileInfo program(executable);
    const QString realFolder = QFileInfo(program.absolutePath()).canonicalFilePath();
    if (realFolder.isEmpty())
        return found;
    const QFileInfo inFolder(realFolder + QLatin1Char('/') + program.fileName());
    const QString path = inFolder.exists() ? inFolder.canonicalFilePath() : inFolder.filePath();
    // The kernel's name for an executable whose file is gone (deleted, or replaced by a rebuild).
    const QString deleted = path + QStringLiteral(" (deleted)");
    const pid_t self = getpid();
    const uid_t user = getuid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number || pid == self)
            continue;
        const QString folder = QStringLiteral("/proc/") + entry;
        struct stat owner;
        if (::stat(QFile::encodeName(folder).constData(), &owner) != 0 || owner.st_uid != user)
            continue;
        // The executable itself, not the name the process gave itself.
        const QString exe = QFile::symLinkTarget(folder + QStringLiteral("/exe"));
        if (exe != path && exe != deleted)
            continue;
        Process process;
        process.pid = pid;
        bool zombie = false;
        if (readStat(pid, process.startTime, zombie) && !zombie)
            found << process;
    }
    return found;
}

int end(const QList<Process>& processes, int graceMs)
{
    for (const Process& process : processes) {
        if (isRunning(process))
            ::kill(process.pid, SIGTERM);
    }
    QElapsedTimer waited;
    waited.start();
    auto anyRunning = [&processes] {
        for (const Process& process : processes) {
            if (isRunning(process))
                return true;
        }
        return false;
    };
    while (anyRunning() && waited.elapsed() < graceMs)
        QThread::msleep(20);
    int gone = 0;
    for (const Process& process : processes) {
        if (isRunning(process) && ::kill(process.pid, SIGKILL) != 0)
            continue;
        ++gone;
    }
    return gone;
}

} // namespace VloLeftoverProcesses

void killProcessesByName(const char* pattern)
{
    if (!pattern)
        return;
    const QString name = QString::fromLocal8Bit(pattern);
    if (name.isEmpty())
        return;
    VloLeftoverProcesses::end(
        VloLeftoverProcesses::find(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name));
}
