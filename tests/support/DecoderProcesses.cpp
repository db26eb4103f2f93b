#include "DecoderProcesses.h"
#include "VloProcStat.h"

#include <QByteArray>
#include <QDir>
#include <QString>

#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Each decoder of `parent` with its stat fields.
QHash<qint64, QList<QByteArray>> decodersOf(qint64 parent)
{
    QHash<qint64, QList<QByteArray>> found;
    const QByteArray parentId = QByteArray::number(parent);
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QByteArray command;
        const QList<QByteArray> fields =
            VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid), &command);
        // The kernel keeps 15 characters of the name; an ended one waits only to be reaped.
        if (fields.value(1) == parentId && fields.value(0) != "Z" && !command.isEmpty() &&
            QByteArray("vloPictureDecoder").startsWith(command))
            found.insert(pid, fields);
    }
    return found;
}

} // namespace

namespace DecoderProcesses {

QList<int> running(qint64 parent)
{
    QList<int> pids;
    const QList<qint64> found = decodersOf(parent).keys();
    for (qint64 pid : found)
        pids << int(pid);
    return pids;
}

int busy(qint64 parent)
{
    for (int pid : running(parent)) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (VloProcStat::fields(tasks + QLatin1Char('/') + task + QStringLiteral("/stat")).value(0) ==
                "R")
                return pid;
        }
    }
    return 0;
}

QHash<qint64, qint64> cpuTicks(qint64 parent)
{
    QHash<qint64, qint64> ticks;
    const QHash<qint64, QList<QByteArray>> found = decodersOf(parent);
    // User and system time are the 12th and 13th fields after the name.
    for (auto decoder = found.cbegin(); decoder != found.cend(); ++decoder)
        ticks.insert(decoder.key(),
                     decoder.value().value(11).toLongLong() + decoder.value().value(12).toLongLong());
    return ticks;
}

bool stopped(int pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    const QStringList threads = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& task : threads) {
        if (VloProcStat::fields(tasks + QLatin1Char('/') + task + QStringLiteral("/stat")).value(0) != "T")
            return false;
    }
    return !threads.isEmpty();
}

qint64 unreadRequestBytes(int pid)
{
    const int process = int(::syscall(SYS_pidfd_open, pid, 0));
    if (process < 0)
        return -1;
    // A copy of the decoder's end of the socket, closed on exec like every pidfd_getfd copy.
    const int socket = int(::syscall(SYS_pidfd_getfd, process, STDIN_FILENO, 0));
    ::close(process);
    if (socket < 0)
        return -1;
    int bytes = 0;
    const bool asked = ::ioctl(socket, FIONREAD, &bytes) == 0;
    ::close(socket);
    return asked ? bytes : -1;
}

} // namespace DecoderProcesses
