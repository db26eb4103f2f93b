#include "DecoderProcesses.h"
#include "VloProcStat.h"
#include "VloWait.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Whether a thread of decoder `pid` waits in a read of its socket (its standard input) with
// nothing there to read: between pictures, the decoder's worker does nothing else. (So does a
// decoder whose caller has not sent the next piece of a request yet, for as long as that takes.)
bool waitsForRequest(int pid)
{
    const QString tasks = VloProcStat::path(pid, "task");
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile call(VloProcStat::path(pid, "syscall", task.toLongLong()));
        // The call's number and arguments; "running" while it runs. Only a process that may
        // trace the decoder reads it: one that may not sees a decoder asleep as waiting.
        if (!call.open(QIODevice::ReadOnly))
            return VloProcStat::allThreadsIn(pid, 'S');
        const QList<QByteArray> words = call.readAll().split(' ');
        if (words.value(0) == QByteArray::number(SYS_read) && words.value(1) == "0x0")
            return DecoderProcesses::unreadRequestBytes(pid) <= 0;
    }
    return false;
}

// Whether process `pid` is there and has not begun to end: an ended one waits only to be reaped
// ('Z'), and one being taken down is dead ('X').
bool alive(int pid)
{
    const QByteArray state = VloProcStat::fields(VloProcStat::path(pid, "stat")).value(0);
    return !state.isEmpty() && state != "Z" && state != "X";
}

} // namespace

namespace DecoderProcesses {

QList<int> running(qint64 parent)
{
    return VloProcStat::children(parent, "vloPictureDecoder");
}

int busy(qint64 parent)
{
    for (int pid : running(parent)) {
        if (replyPending(pid))
            return pid;
    }
    return 0;
}

int holdBusy(qint64 parent)
{
    const int pid = busy(parent);
    // One that ended since the look is gone (ESRCH), or ending: it never stops.
    if (pid == 0 || ::kill(pid, SIGSTOP) != 0)
        return 0;
    VloWait::until([pid] { return stopped(pid) || !alive(pid); }, VloWait::kWaitMs);
    return stopped(pid) ? pid : 0;
}

bool replyPending(int pid)
{
    // Checked after the look at its threads: a decoder that ends meanwhile has none left, and so
    // waits for nothing.
    const bool waits = waitsForRequest(pid);
    return !waits && !stopped(pid) && alive(pid);
}

QHash<qint64, qint64> cpuTicks(qint64 parent)
{
    QHash<qint64, qint64> ticks;
    for (int pid : running(parent))
        ticks.insert(pid, VloProcStat::cpuTicks(VloProcStat::path(pid, "stat")));
    return ticks;
}

QHash<qint64, qint64> runs(qint64 parent)
{
    QHash<qint64, qint64> counts;
    for (int pid : running(parent)) {
        qint64 count = 0;
        const QString tasks = VloProcStat::path(pid, "task");
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            // The time on a processor, the time waiting for one, and the times it was given one.
            QFile schedstat(VloProcStat::path(pid, "schedstat", task.toLongLong()));
            if (schedstat.open(QIODevice::ReadOnly))
                count += schedstat.readAll().trimmed().split(' ').value(2).toLongLong();
        }
        counts.insert(pid, count);
    }
    return counts;
}

bool stopped(int pid)
{
    return VloProcStat::allThreadsIn(pid, 'T');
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
