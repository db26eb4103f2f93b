#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <sys/syscall.h>
#include <unistd.h>

// Tells when the trail-save worker waits inside the storage engine for a lock the test holds.
// SQLite's busy handler sleeps between its tries, while a worker waiting for records blocks on
// its queue: so a thread of this process other than the caller that is in a sleep call is the
// worker, held up in the engine with the record it took off the queue.
class EngineWaitProbe
{
public:
    static bool workerWaitsInEngine()
    {
        const QString self = QString::number(::syscall(SYS_gettid));
        const QDir tasks(QStringLiteral("/proc/self/task"));
        for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (tid == self)
                continue;
            QFile call(tasks.filePath(tid + QStringLiteral("/syscall")));
            if (!call.open(QIODevice::ReadOnly))
                continue;
            // The number of the system call the thread is blocked in comes first.
            bool ok = false;
            const long number = call.readAll().split(' ').value(0).trimmed().toLong(&ok);
            if (ok && (number == SYS_nanosleep || number == SYS_clock_nanosleep))
                return true;
        }
        return false;
    }
};
