#pragma once

// The readers under fuzzing take a path: each input is written to one file in a private
// temporary folder, made at the first call, that lives as long as the process.

#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

inline QString fuzzInputFile(const QString& name, const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        abort();
    file.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size));
    return path;
}
