/*
 * Tests a folder by writing one byte to a temporary file.
 */
#include "VloAppFolderCheck.h"

#include <QTemporaryFile>

bool VloAppFolderCheck::isWritable(const QString& folder)
{
    QTemporaryFile probe(folder + QStringLiteral("/.vlo-write-probe-XXXXXX"));
    // The write is buffered, so a full disk may fail only at flush().
    return probe.open() && probe.write("1", 1) == 1 && probe.flush();
}
