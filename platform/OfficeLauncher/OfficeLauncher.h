#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

// Runs LibreOffice headless for one conversion and waits for it, within a time limit.
//
// LibreOffice's start script hands over to a launcher that runs the office itself as a child of
// its own: ending the launcher alone would leave that child working on. So each run is the
// leader of a process group, and a run that takes too long is ended as a whole.
class OfficeLauncher
{
public:
    static constexpr int kStartTimeoutMs = 30000;

    enum class Outcome
    {
        Finished,   // it ended by itself; see exitStatus and exitCode
        NotStarted, // the program could not be started
        TimedOut,   // still running after the time limit: ended with every process it started
    };

    struct Run
    {
        Outcome outcome = Outcome::NotStarted;
        QProcess::ExitStatus exitStatus = QProcess::CrashExit;
        int exitCode = -1;
        // What LibreOffice printed, both channels: it never reaches the caller's own output.
        QByteArray output;
    };

    // Converts `document` into `format` ("pdf", "xlsx", ...) inside `outFolder`, with its own
    // user profile in `profileFolder` (two runs sharing a profile silently lose one output).
    static Run convert(const QString& program, const QString& profileFolder, const QString& format,
                       const QString& outFolder, const QString& document, int timeoutMs);
};
