#pragma once

#include "VelloDeviceDefine.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QByteArray>
#include <QDateTime>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// Stands in for the classroom program: runs the real interaction program from a private
// application folder (a copy of the executable beside links to the built libraries, its own
// settings and databases), drives the receiver driver stand-in through a FIFO script, writes
// commands to the child's standard input and collects its replies, the driver's call log and
// the vote block.
class ChildHarness
{
public:
    // Bound of every wait for the child.
    static constexpr int kWaitMs = VloWait::kChildWaitMs;

    ChildHarness();
    // A child still running is asked to close, as the classroom program does at its end, and
    // must then exit normally (VloStartedProgram checks its end).
    // The application folder inside `parentFolder` (a fast disk, say) instead of the temporary
    // folder.
    explicit ChildHarness(const QString& parentFolder);
    ~ChildHarness();

    QString appDir() const { return m_dir.path(); }
    void writeSetting(const QString& key, const QString& value);
    // Replaces one of the child's environment variables (QT_QPA_PLATFORM is "offscreen" unless
    // replaced); takes effect at the next start.
    void setEnvironment(const QString& key, const QString& value) { m_environment.insert(key, value); }
    // The child's standard error (its log) goes to this file instead of the test's own from the
    // next start.
    void setErrorFile(const QString& path) { m_errorFile = path; }

    // Starts the program with the launch token, or with exactly `arguments`. The script's first
    // line waits for the program's first question to the driver, so what follows it finds the
    // controller built.
    bool start();
    bool start(const QStringList& arguments);
    VloStartedProgram& process() { return m_process; }

    // Lines of the driver script, played by the driver's thread as they arrive.
    void script(const QString& lines);
    void command(const QString& text);

    // All that the child wrote to standard output so far.
    QString output();
    bool waitForOutput(const QString& text, int count = 1, int timeoutMs = kWaitMs);
    int outputCount(const QString& text);

    // Driver calls ("send 4", "setConfig 1 2 3") with the time each was made.
    QList<QPair<QDateTime, QString>> calls() const;
    int callCount(const QString& call) const;
    bool waitForCall(const QString& call, int count = 1, int timeoutMs = kWaitMs);

    bool waitForExit(int timeoutMs = kWaitMs);
    // Asks the child to close (SIGTERM).
    void terminate();

    static QString launchToken();
    // The vote block as the classroom program reads it: attach, copy under the lock, detach.
    static bool readVoteBlock(vote_multi& out);

private:
    void prepare();

    QTemporaryDir m_dir;
    QProcessEnvironment m_environment;
    QString m_errorFile;
    VloStartedProgram m_process;
    QByteArray m_output;
    int m_fifo = -1;
};
