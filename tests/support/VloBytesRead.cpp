/*
 * Each method only picks a /proc path; one helper opens that io file and parses the count.
 */
#include "VloBytesRead.h"

#include <QFile>
#include <QString>

namespace {

qint64 readCountIn(const QString& ioFile)
{
    QFile io(ioFile);
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n')) {
        // The prefix has 6 characters: "rchar: 4096" leaves " 4096", trimmed to 4096.
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    }
    return -1;
}

} // namespace

qint64 VloBytesRead::ofProcess(qint64 pid)
{
    return readCountIn(QStringLiteral("/proc/%1/io").arg(pid));
}

qint64 VloBytesRead::ofThread(qint64 pid, qint64 tid)
{
    return readCountIn(QStringLiteral("/proc/%1/task/%2/io").arg(pid).arg(tid));
}

// Reading the io file counts too, so a later call includes it.
qint64 VloBytesRead::ofThisThread()
{
    return readCountIn(QStringLiteral("/proc/thread-self/io"));
}

qint64 VloBytesRead::ofThisProcess()
{
    return readCountIn(QStringLiteral("/proc/self/io"));
}
