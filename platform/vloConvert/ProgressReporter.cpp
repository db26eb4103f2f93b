#include "ProgressReporter.h"

#include <cstdio>

void ProgressReporter::pageCount(int count)
{
    line(QStringLiteral("pages:%1").arg(count));
}

void ProgressReporter::pageDone(int number)
{
    line(QStringLiteral("index:%1").arg(number));
}

void ProgressReporter::success()
{
    line(QStringLiteral("convert success"));
}

// The reader gives a distinct verdict to texts naming these two exception classes; the names
// are part of the report format, not of this program's internals.
void ProgressReporter::missingFile(const QString& what)
{
    line(QStringLiteral("System.IO.FileNotFoundException: ") + what);
}

void ProgressReporter::officeUnavailable(const QString& what)
{
    line(QStringLiteral("System.Runtime.InteropServices.COMException: ") + what);
}

void ProgressReporter::error(const QString& what)
{
    line(QStringLiteral("Error: ") + what);
}

void ProgressReporter::line(const QString& text)
{
    const QByteArray bytes = text.toUtf8() + "\r\n";
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fflush(stdout);
}
