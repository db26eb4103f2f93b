#pragma once

#include <QString>

class ProgressReporter;

// One conversion: a document (PDF, or anything LibreOffice opens) into one JPEG per page in the
// output folder, reported line by line. Returns the program's exit code.
class DocumentConverter
{
public:
    explicit DocumentConverter(ProgressReporter& reporter) : m_reporter(reporter) {}

    int run(const QString& source, const QString& outDir);

private:
    int renderPdf(const QString& pdfPath, const QString& outDir);

    ProgressReporter& m_reporter;
};
