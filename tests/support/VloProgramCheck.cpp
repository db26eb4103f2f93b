#include "VloProgramCheck.h"

#include <QByteArrayList>
#include <QProcess>

#include <cstring>

namespace {

// The last `count` lines of `output`, without the line break after the last one.
QString lastLines(const QByteArray& output, int count)
{
    QByteArrayList lines = output.trimmed().split('\n');
    if (lines.size() > count)
        lines = lines.mid(lines.size() - count);
    return QString::fromLocal8Bit(lines.join('\n'));
}

// What `process` printed on `channel` and nobody has read yet.
QByteArray unread(QProcess& process, QProcess::ProcessChannel channel)
{
    const QProcess::ProcessChannel before = process.readChannel();
    process.setReadChannel(channel);
    const QByteArray output = process.peek(process.bytesAvailable());
    process.setReadChannel(before);
    return output;
}

} // namespace

QString VloProgramCheck::ended(QProcess& process, int lines)
{
    // A program that ended since events were last processed is noticed here.
    if (process.state() == QProcess::Running)
        process.waitForFinished(0);
    if (process.state() != QProcess::NotRunning)
        return QString();
    if (process.error() == QProcess::FailedToStart)
        return QStringLiteral("%1 did not start: %2").arg(process.program(), process.errorString());
    QString text = QStringLiteral("%1 ended with %2").arg(process.program(), status(process));
    const QString error = lastLines(unread(process, QProcess::StandardError), lines);
    if (!error.isEmpty())
        text += QStringLiteral("; the last lines of its error output:\n") + error;
    const QString output = lastLines(unread(process, QProcess::StandardOutput), lines);
    if (!output.isEmpty())
        text += QStringLiteral("\nthe last lines of its output:\n") + output;
    return text;
}

QString VloProgramCheck::status(const QProcess& process)
{
    if (process.exitStatus() == QProcess::NormalExit)
        return QStringLiteral("exit code %1").arg(process.exitCode());
    // On a crash QProcess reports the signal as the exit code; a shell shows 128 + the signal.
    const int signal = process.exitCode();
    return QStringLiteral("signal %1 (%2), status %3")
        .arg(signal)
        .arg(QString::fromLocal8Bit(strsignal(signal)))
        .arg(128 + signal);
}
