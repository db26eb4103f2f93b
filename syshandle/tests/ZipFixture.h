#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Writes zip archives for tests, including entries no honest packer writes: links, special
// files, names with folder parts, sizes that lie.
namespace ZipFixture {

struct Entry
{
    QString name;
    QByteArray data;
    // Unix file type and permissions as stored in the upper 16 bits of the external attributes.
    quint32 unixMode = 0100644;
    // The uncompressed size the archive declares; -1 for the real one.
    qint64 declaredSize = -1;
};

Entry link(const QString& name, const QString& target);

bool write(const QString& path, const QList<Entry>& entries);

} // namespace ZipFixture
