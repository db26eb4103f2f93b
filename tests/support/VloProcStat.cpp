/*
 * Reads figures about processes and threads from the text files under /proc. The stat readers
 * build on fields(), which splits the single stat line, and the status readers on status(), which
 * splits lines of names and values. Nothing is cached, so two calls may see different moments. A
 * file that cannot be read gives an empty container, which the numeric readers turn into -1.
 */
#include "VloProcStat.h"

#include <QDir>
#include <QFile>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

QString VloProcStat::path(qint64 pid, const char* file, qint64 tid)
{
    return tid > 0 ? QStringLiteral("/proc/%1/task/%2/%3").arg(pid).arg(tid).arg(QLatin1String(file))
                   : QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(file));
}

QList<QByteArray> VloProcStat::fields(const QString& statPath, QByteArray* command)
{
    QFile stat(statPath);
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    const int open = line.indexOf('(');
    const int close = line.lastIndexOf(')');
    if (open < 0 || close < open)
        return {};
    if (command)
        *command = line.mid(open + 1, close - open - 1);
    // Steps over the bracket and the blank after it: "7 (a b) S 1" gives "S" and "1".
    return line.mid(close + 2).split(' ');
}

qint64 VloProcStat::cpuTicks(const QString& statPath)
{
    // User and system time are the 12th and 13th fields after the name.
    const QList<QByteArray> stat = fields(statPath);
    // Keeps at(11) and at(12) in range, and catches the empty list of an unreadable file.
    if (stat.size() < 13)
        return -1;
    return stat.at(11).toLongLong() + stat.at(12).toLongLong();
}

double VloProcStat::cpuSeconds(const QString& statPath)
{
    const qint64 ticks = cpuTicks(statPath);
    // Divided as doubles to keep the fraction: 250 ticks at 100 a second are 2.5.
    return ticks < 0 ? -1 : double(ticks) / double(::sysconf(_SC_CLK_TCK));
}

QHash<QByteArray, QByteArray> VloProcStat::status(const QString& statusPath)
{
    QHash<QByteArray, QByteArray> found;
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const int colon = line.indexOf(':');
        // Skips the empty piece after the last line break; only the first colon splits, so a value
        // may hold others.
        if (colon > 0)
            found.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return found;
}

QByteArray VloProcStat::statusField(const QString& statusPath, const QByteArray& name)
{
    return status(statusPath).value(name);
}

qint64 VloProcStat::statusKb(const QString& statusPath, const QByteArray& name)
{
    // "VmRSS:	   1234 kB"
    bool number = false;
    // A missing field leaves an empty text that does not convert, which tells it from a real 0.
    const qint64 kb = statusField(statusPath, name).split(' ').value(0).toLongLong(&number);
    return number ? kb : -1;
}

bool VloProcStat::allThreadsIn(qint64 pid, char state)
{
    const QStringList threads = QDir(path(pid, "task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        // A thread that ended since the listing has no fields, so it counts as not in the state.
        if (fields(path(pid, "stat", thread.toLongLong())).value(0) != QByteArray(1, state))
            return false;
    }
    return !threads.isEmpty();
}

QList<int> VloProcStat::children(qint64 parent, const QByteArray& program)
{
    QList<int> found;
    const QByteArray parentId = QByteArray::number(parent);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QByteArray command;
        // A process may end between the listing and this read; value() then gives empty fields,
        // which match no parent. The name is tested for emptiness because every program starts
        // with an empty one.
        const QList<QByteArray> stat = fields(path(pid, "stat"), &command);
        // An ended one waits only to be reaped.
        if (stat.value(1) == parentId && stat.value(0) != "Z" && !command.isEmpty() &&
            program.startsWith(command))
            found << pid;
    }
    return found;
}

bool VloProcStat::noZombieLeft()
{
    siginfo_t info{};
    // WNOWAIT leaves an ended child to be reaped by its owner. With WNOHANG, si_pid stays 0 when
    // children exist but none has ended; ECHILD means there are no children at all.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == -1 ? errno == ECHILD : info.si_pid == 0;
}
