/*
 * Gives the page its callable functions by name and keeps the run's trace path and export object
 * in function-local statics that they share. The window sets both; until an export is set,
 * starting or stopping one does nothing and still returns 0.
 */
#include "PlayerPageFunctions.h"

#include "VideoExport.h"

#include <QFile>

#include <new>

namespace {

constexpr qint64 kFlagSize = 4;

QString& traceFile()
{
    static QString path;
    return path;
}

VideoExport*& currentExport()
{
    static VideoExport* exporter = nullptr;
    return exporter;
}

template <class F> void* address(F function)
{
    // The cast drops the function's type, so a caller must cast back to the exact signature that
    // belongs to the name.
    return reinterpret_cast<void*>(function);
}

} // namespace

namespace PlayerPageFunctions {

int readTraceFile(const QString& path, std::string& out)
{
    QFile file(path);
    // A file of exactly four bytes passes and gives an empty text with 0.
    if (!file.open(QIODevice::ReadOnly) || file.size() < kFlagSize)
        return -1;
    try {
        file.seek(kFlagSize);
        const QByteArray bytes = file.readAll();
        out.assign(bytes.constData(), size_t(bytes.size()));
    } catch (const std::bad_alloc&) {
        return -1019;
    }
    return 0;
}

int getplayconntent(std::string& out)
{
    return readTraceFile(traceFile(), out);
}

int exportvideo()
{
    if (currentExport())
        currentExport()->startExport();
    return 0;
}

int stopexportvideo()
{
    if (currentExport())
        currentExport()->stopExport();
    return 0;
}

void setTraceFile(const QString& path)
{
    traceFile() = path;
}

void setExport(VideoExport* exporter)
{
    currentExport() = exporter;
}

QMap<QString, void*> table()
{
    return {
        {QStringLiteral("getplayconntent"), address(&getplayconntent)},
        {QStringLiteral("exportvideo"), address(&exportvideo)},
        {QStringLiteral("stopexportvideo"), address(&stopexportvideo)},
    };
}

} // namespace PlayerPageFunctions
