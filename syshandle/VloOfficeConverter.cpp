/*
 * Converts a document by running soffice on a copy inside the caller's work folder. findOffice
 * supplies the program, and convert checks it and the source, lays out the copy, the output folder
 * and the profile, then hands the run to OfficeLauncher. Success is judged by the outcome of the
 * run together with the presence of the expected output file.
 */
#include "VloOfficeConverter.h"

#include "OfficeLauncher.h"
#include "VloLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Tried in this order; the first executable file wins.
const char* const kOfficeCandidates[] = {
    "/usr/lib/libreoffice/program/soffice",
    "/usr/bin/soffice",
    "/usr/local/bin/soffice",
    "/opt/libreoffice/program/soffice",
};

// An extension kept for the copy only when it is a plain word; LibreOffice reads the content.
QString safeSuffix(const QString& path)
{
    static const QRegularExpression word(QStringLiteral("^[A-Za-z0-9]{1,10}$"));
    const QString suffix = QFileInfo(path).suffix();
    return word.match(suffix).hasMatch() ? suffix : QString();
}

} // namespace

QString VloOfficeConverter::findOffice()
{
    for (const char* candidate : kOfficeCandidates) {
        const QFileInfo info(QString::fromLatin1(candidate));
        if (info.isFile() && info.isExecutable())
            return info.absoluteFilePath();
    }
    return QString();
}

// The default program is looked up when the object is built, so an office suite installed later is
// noticed only by a new object.
VloOfficeConverter::VloOfficeConverter(const QString& program, int timeoutMs)
    : m_program(program), m_timeoutMs(timeoutMs)
{
}

QString VloOfficeConverter::convert(const QString& source, const QString& format,
                                    const QString& workFolder) const
{
    VloLog* log = VloLog::instance();
    if (m_program.isEmpty()) {
        log->logError("cannot convert %s: LibreOffice (soffice) is not installed",
                      source.toUtf8().constData());
        return QString();
    }
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile()) {
        log->logError("cannot convert %s: no such file", source.toUtf8().constData());
        return QString();
    }

    QDir work(workFolder);
    const QString suffix = safeSuffix(source);
    const QString copy = work.absoluteFilePath(suffix.isEmpty() ? QStringLiteral("source")
                                                                : QStringLiteral("source.") + suffix);
    // A separate output folder keeps the result apart from the copy even when both have the same
    // extension, as with source.xlsx and out/source.xlsx.
    const QString outFolder = work.absoluteFilePath(QStringLiteral("out"));
    const QString profile = work.absoluteFilePath(QStringLiteral("profile"));
    // QFile::copy does not overwrite, so a work folder that still holds a copy of the same name
    // from an earlier run makes the conversion fail here.
    if (!QFile::copy(source, copy) || !work.mkpath(outFolder) || !work.mkpath(profile)) {
        log->logError("cannot convert %s: working folder %s unusable", source.toUtf8().constData(),
                      workFolder.toUtf8().constData());
        return QString();
    }

    const OfficeLauncher::Run run =
        OfficeLauncher::convert(m_program, profile, format, outFolder, copy, m_timeoutMs);

    // The expected name is the base name of the copy plus the format: source.xls converted to xlsx
    // is looked for as out/source.xlsx.
    const QString target =
        QDir(outFolder).absoluteFilePath(QFileInfo(copy).completeBaseName() + QLatin1Char('.') + format);
    // A normal exit alone does not prove a conversion, so the output file must exist as well.
    if (run.outcome != OfficeLauncher::Outcome::Finished || run.exitStatus != QProcess::NormalExit ||
        !QFileInfo(target).isFile()) {
        log->logError("LibreOffice could not convert %s to %s: %s", source.toUtf8().constData(),
                      format.toUtf8().constData(), run.output.trimmed().constData());
        return QString();
    }
    return target;
}
