/*
 * Compares the counter before each read and returns -1, a read error, once it differs.
 */
#include "VloCancellableFile.h"

VloCancellableFile::VloCancellableFile(const QString& fileName, const std::atomic<int>& counter, int expected)
    : QFile(fileName), m_counter(counter), m_expected(expected)
{
}

qint64 VloCancellableFile::readData(char* data, qint64 maxSize)
{
    if (cancelled())
        return -1;
    return QFile::readData(data, maxSize);
}
