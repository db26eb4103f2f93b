#include "DocumentConverter.h"

#include "OfficePdfExporter.h"
#include "PdfPageRenderer.h"
#include "ProgressReporter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

int DocumentConverter::run(const QString& source, const QString& outDir)
{
    const QFileInfo document(source);
    if (!document.isFile() || !document.isReadable()) {
        m_reporter.missingFile(QStringLiteral("the document does not exist or cannot be read"));
        return 2;
    }
    if (!QDir().mkpath(outDir)) {
        m_reporter.error(QStringLiteral("the output folder cannot be created"));
        return 1;
    }
    if (document.suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
        return renderPdf(document.absoluteFilePath(), outDir);

    QTemporaryDir work;
    if (!work.isValid()) {
        m_reporter.error(QStringLiteral("no temporary folder for the conversion"));
        return 1;
    }
    QString pdfPath;
    switch (OfficePdfExporter().exportPdf(document.absoluteFilePath(), work.path(), pdfPath)) {
    case OfficePdfExporter::Result::Done:
        return renderPdf(pdfPath, outDir);
    case OfficePdfExporter::Result::OfficeMissing:
        m_reporter.officeUnavailable(QStringLiteral("LibreOffice is not installed"));
        return 3;
    case OfficePdfExporter::Result::OfficeNotStarted:
        m_reporter.officeUnavailable(QStringLiteral("LibreOffice could not be started"));
        return 3;
    case OfficePdfExporter::Result::Failed:
        break;
    }
    m_reporter.error(QStringLiteral("LibreOffice could not turn the document into PDF"));
    return 1;
}

int DocumentConverter::renderPdf(const QString& pdfPath, const QString& outDir)
{
    PdfPageRenderer renderer;
    const auto result = renderer.render(
        pdfPath, outDir, [this](int count) { m_reporter.pageCount(count); },
        [this](int number) { m_reporter.pageDone(number); });
    switch (result) {
    case PdfPageRenderer::Result::Done:
        m_reporter.success();
        return 0;
    case PdfPageRenderer::Result::Unreadable:
        m_reporter.error(QStringLiteral("the PDF cannot be read"));
        break;
    case PdfPageRenderer::Result::Empty:
        m_reporter.error(QStringLiteral("the document is empty"));
        break;
    case PdfPageRenderer::Result::WriteFailed:
        m_reporter.error(
            QStringLiteral("the picture of page %1 cannot be written").arg(renderer.failedPage()));
        break;
    }
    return 1;
}
