/*
 * Starts a conversion program as leader of its own process group, blocks until it ends or the time
 * limit passes, and returns its outcome with what it printed.
 */
#include "OfficeLauncher.h"

#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace {

class OfficeProcess : public QProcess
{
public:
    void killGroup()
    {
        const qint64 pid = processId();
        // A pid of 0 means no process is running, and kill with 0 would signal the caller's own
        // group.
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        kill();
    }

protected:
    // Called in the child before the program is executed, so whatever it starts later inherits the
    // group. The group id equals the child's pid, which is what killGroup negates.
    void setupChildProcess() override { ::setpgid(0, 0); }
};

} // namespace

OfficeLauncher::Run OfficeLauncher::convert(const QString& program, const QString& profileFolder,
                                            const QString& format, const QString& outFolder,
                                            const QString& document, int timeoutMs)
{
    // The document goes by absolute path so that a name starting with "-" is never an option.
    const QStringList arguments = {
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profileFolder).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"),
        format,
        QStringLiteral("--outdir"),
        outFolder,
        QFileInfo(document).absoluteFilePath(),
    };
    OfficeProcess office;
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(program, arguments, QIODevice::ReadOnly);

    Run run;
    if (!office.waitForStarted(kStartTimeoutMs))
        return run;
    if (office.waitForFinished(timeoutMs)) {
        run.outcome = Outcome::Finished;
        run.exitStatus = office.exitStatus();
        run.exitCode = office.exitCode();
    } else {
        run.outcome = Outcome::TimedOut;
        office.killGroup();
        // SIGKILL takes effect asynchronously; this wait collects the dead process before its
        // output is read and the QProcess is destroyed.
        office.waitForFinished(kStartTimeoutMs);
    }
    run.output = office.readAll();
    return run;
}
