/*
 * Sets up a temporary folder as the application folder and exchanges two files with the fake
 * child: a script the test writes and a log the child appends to. The constructor passes both
 * paths in environment variables, which a child inherits, so the object has to exist before the
 * child starts. The readers load the log afresh on each call, which lets a test poll it while the
 * child runs.
 */
#include "FakeChildFolder.h"

#include "VloAppDir.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTest>

FakeChildFolder::FakeChildFolder(const QStringList& script, bool withChild)
{
    if (withChild)
        QFile::link(QStringLiteral(VLO_FAKE_CHILD_PATH), m_dir.filePath(QStringLiteral("Interaction")));
    setScript(script);
    qputenv("VLO_FAKE_SCRIPT", m_dir.filePath(QStringLiteral("script.txt")).toLocal8Bit());
    qputenv("VLO_FAKE_LOG", m_dir.filePath(QStringLiteral("child.log")).toLocal8Bit());
    VloAppDir::setOverride(m_dir.path());
}

FakeChildFolder::~FakeChildFolder()
{
    VloAppDir::setOverride(QString());
}

QString FakeChildFolder::path() const
{
    return m_dir.path();
}

QString FakeChildFolder::filePath(const QString& name) const
{
    return m_dir.filePath(name);
}

bool FakeChildFolder::setScript(const QStringList& script) const
{
    // The child opens its log for appending, so lines left from an earlier one would satisfy
    // waitForLine() at once.
    QFile::remove(m_dir.filePath(QStringLiteral("child.log")));
    QFile file(m_dir.filePath(QStringLiteral("script.txt")));
    const QByteArray text = script.join(QLatin1Char('\n')).toUtf8() + '\n';
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

QList<QByteArray> FakeChildFolder::logLines() const
{
    QFile file(m_dir.filePath(QStringLiteral("child.log")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The line end that closes the log leaves an empty last element, which the readers skip.
    return file.readAll().split('\n');
}

QStringList FakeChildFolder::log() const
{
    QStringList lines;
    for (const QByteArray& line : logLines()) {
        if (line.startsWith("read "))
            lines << QStringLiteral("read ") +
                         QString::fromUtf8(QByteArray::fromPercentEncoding(line.mid(5)));
        else if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    }
    return lines;
}

QList<QByteArray> FakeChildFolder::reads() const
{
    QList<QByteArray> result;
    for (const QByteArray& line : logLines()) {
        if (line.startsWith("read "))
            result << QByteArray::fromPercentEncoding(line.mid(5));
    }
    return result;
}

QList<QByteArray> FakeChildFolder::inputs() const
{
    QList<QByteArray> result;
    for (const QByteArray& line : logLines()) {
        // The lines "start args 1", "read ab", "read c", "start args 1", "read d" give "abc" and
        // "d"; a child that read nothing keeps an empty entry.
        if (line.startsWith("start args"))
            result << QByteArray();
        else if (line.startsWith("read ") && !result.isEmpty())
            result.last() += QByteArray::fromPercentEncoding(line.mid(5));
    }
    return result;
}

bool FakeChildFolder::waitForLine(const QString& line, int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    while (!log().contains(line)) {
        // Tested after the log, so a line already there counts even with a timeout of 0.
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
    return true;
}
