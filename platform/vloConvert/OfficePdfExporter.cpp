#include "OfficePdfExporter.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

namespace {
constexpr int kStartTimeoutMs = 30000;

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

// LibreOffice's start script hands over to a launcher that runs the office itself as a child of
// its own: ending the launcher alone would leave that child working on. Each run is the leader
// of a process group, so a run that takes too long is ended as a whole.
class OfficeProcess : public QProcess
{
public:
    void killGroup()
    {
        const qint64 pid = processId();
        if (pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        kill();
    }

protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};
} // namespace

OfficePdfExporter::OfficePdfExporter(int timeoutMs) : m_timeoutMs(timeoutMs) {}

QString OfficePdfExporter::officeProgram()
{
    const QString chosen = qEnvironmentVariable("VLO_CONVERT_OFFICE");
    if (!chosen.isEmpty())
        return isProgram(chosen) ? chosen : QString();
    static const char* const candidates[] = {
        "/usr/lib/libreoffice/program/soffice",
        "/usr/bin/soffice",
        "/usr/bin/libreoffice",
        "/opt/libreoffice/program/soffice",
    };
    for (const char* candidate : candidates) {
        if (isProgram(QString::fromLatin1(candidate)))
            return QString::fromLatin1(candidate);
    }
    return QString();
}

OfficePdfExporter::Result OfficePdfExporter::exportPdf(const QString& source, const QString& workDir,
                                                       QString& pdfPath)
{
    const QString program = officeProgram();
    if (program.isEmpty())
        return Result::OfficeMissing;

    QTemporaryDir profile;
    if (!profile.isValid())
        return Result::Failed;
    const QString outDir = workDir + QStringLiteral("/pdf");
    if (!QDir().mkpath(outDir))
        return Result::Failed;

    // The document goes by absolute path so that a name starting with "-" is never an option.
    const QStringList arguments = {
        QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
        QStringLiteral("--headless"),
        QStringLiteral("--invisible"),
        QStringLiteral("--norestore"),
        QStringLiteral("--nologo"),
        QStringLiteral("--nodefault"),
        QStringLiteral("--nolockcheck"),
        QStringLiteral("--convert-to"),
        QStringLiteral("pdf"),
        QStringLiteral("--outdir"),
        outDir,
        QFileInfo(source).absoluteFilePath(),
    };
    OfficeProcess office;
    // LibreOffice's chatter must not reach our standard output, which the caller parses.
    office.setProcessChannelMode(QProcess::MergedChannels);
    office.start(program, arguments, QIODevice::ReadOnly);
    if (!office.waitForStarted(kStartTimeoutMs))
        return Result::OfficeNotStarted;
    if (!office.waitForFinished(m_timeoutMs)) {
        office.killGroup();
        office.waitForFinished(kStartTimeoutMs);
        return Result::Failed;
    }
    const QByteArray chatter = office.readAll();
    if (office.exitStatus() != QProcess::NormalExit || office.exitCode() != 0)
        qWarning("LibreOffice ended with code %d: %s", office.exitCode(), chatter.constData());

    const QStringList pdfs = QDir(outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (pdfs.size() != 1)
        return Result::Failed;
    pdfPath = outDir + QLatin1Char('/') + pdfs.first();
    return Result::Done;
}
