#include "OfficePdfExporter.h"

#include "OfficeLauncher.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool isProgram(const QString& path)
{
    const QFileInfo info(path);
    return info.isAbsolute() && info.isFile() && info.isExecutable();
}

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

    const OfficeLauncher::Run run =
        OfficeLauncher::convert(program, profile.path(), QStringLiteral("pdf"), outDir, source, m_timeoutMs);
    if (run.outcome == OfficeLauncher::Outcome::NotStarted)
        return Result::OfficeNotStarted;
    if (run.outcome == OfficeLauncher::Outcome::TimedOut)
        return Result::Failed;
    if (run.exitStatus != QProcess::NormalExit || run.exitCode != 0)
        qWarning("LibreOffice ended with code %d: %s", run.exitCode, run.output.constData());

    const QStringList pdfs = QDir(outDir).entryList({QStringLiteral("*.pdf")}, QDir::Files);
    if (pdfs.size() != 1)
        return Result::Failed;
    pdfPath = outDir + QLatin1Char('/') + pdfs.first();
    return Result::Done;
}
