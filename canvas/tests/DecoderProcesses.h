#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

#include <unistd.h>

// The picture decoders of this test program, seen from outside through /proc: whichever copy of
// the decoder pool started them (the program's libraries and the test each link their own).
namespace DecoderProcesses {

// The fields of /proc/<pid>/stat (or of a thread's) after the command's name: state first.
inline QList<QByteArray> statFields(const QString& statPath, QByteArray* command = nullptr)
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
    return line.mid(close + 2).split(' ');
}

// The decoder processes this program has started that still run.
inline QList<int> running()
{
    QList<int> pids;
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        QByteArray command;
        if (!number)
            continue;
        const QList<QByteArray> fields = statFields(QStringLiteral("/proc/%1/stat").arg(pid), &command);
        // The kernel keeps 15 characters of the name.
        if (fields.value(1) == self && QByteArray("vloPictureDecoder").startsWith(command))
            pids << pid;
    }
    return pids;
}

// One of them running a picture now (a thread of it on a CPU or waiting for one); 0 when none.
inline int busy()
{
    for (int pid : running()) {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (statFields(tasks + QLatin1Char('/') + task + QStringLiteral("/stat")).value(0) == "R")
                return pid;
        }
    }
    return 0;
}

} // namespace DecoderProcesses
