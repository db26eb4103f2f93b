#pragma once

#include <QString>

// Turns an office document into PDF with LibreOffice in headless mode.
//
// Every run gets its own LibreOffice profile in a temporary folder: two runs that share a
// profile lose one of their outputs without an error.
class OfficePdfExporter
{
public:
    // Large presentations take a while; a LibreOffice that hangs must not hang the conversion.
    static constexpr int kExportTimeoutMs = 180000;

    enum class Result
    {
        Done,
        OfficeMissing,    // no LibreOffice installed
        OfficeNotStarted, // installed, but it could not be started
        Failed,           // it ran but gave no PDF (or took too long)
    };

    // LibreOffice's program by absolute path, looked up once per run; empty when there is none.
    // The environment variable VLO_CONVERT_OFFICE, when set, names the only candidate.
    static QString officeProgram();

    // A run still going after timeoutMs is ended, with every process it started, and fails.
    explicit OfficePdfExporter(int timeoutMs = kExportTimeoutMs);

    // Writes the PDF into workDir; pdfPath receives its path.
    Result exportPdf(const QString& source, const QString& workDir, QString& pdfPath);

private:
    int m_timeoutMs;
};
