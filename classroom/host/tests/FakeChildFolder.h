#pragma once

#include "VloWait.h"

#include <QStringList>
#include <QTemporaryDir>

// A private application folder whose "Interaction" is a link to the fake child, with the
// fake's script and log. While it exists it is the application folder of this process; the
// fake child runs under its own executable name, so a scan for leftover "Interaction" processes
// passes it by.
class FakeChildFolder
{
public:
    // Bound of the waits for the fake child.
    static constexpr int kWaitMs = VloWait::kChildWaitMs;

    // `script` holds the fake child's script lines; `withChild` false leaves "Interaction" out.
    explicit FakeChildFolder(const QStringList& script, bool withChild = true);
    ~FakeChildFolder();

    QString path() const;
    QString filePath(const QString& name) const;
    // Replaces the script for the next fake child and forgets the last one's log.
    bool setScript(const QStringList& script) const;
    // The fake child's log lines; "read ..." lines are decoded back to the bytes read.
    QStringList log() const;
    // What the fake children read from standard input, one entry per read.
    QList<QByteArray> reads() const;
    // What each fake child read from standard input, one entry per child in the order they
    // started: a pipe may hand a child two writes in one read.
    QList<QByteArray> inputs() const;
    // Waits (processing events) until the log holds `line`; false after `timeoutMs`, a bound
    // meant for a busy machine.
    bool waitForLine(const QString& line, int timeoutMs = kWaitMs) const;

private:
    // The raw lines of the fake children's log; none when it cannot be read.
    QList<QByteArray> logLines() const;

    QTemporaryDir m_dir;
};
