#include "VloSharedSegment.h"

namespace {

// Removes a segment under the key that nobody is attached to; one a process holds stays.
void removeStale(const QString& key)
{
    // Detaching the last attachment removes the segment and its key file.
    QSharedMemory probe(key);
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

} // namespace

namespace VloSharedSegment {

bool create(QSharedMemory& memory, int size)
{
    removeStale(memory.key());
    if (memory.create(size, QSharedMemory::ReadWrite))
        return true;
    if (memory.error() != QSharedMemory::AlreadyExists)
        return false;
    removeStale(memory.key());
    return memory.create(size, QSharedMemory::ReadWrite);
}

} // namespace VloSharedSegment
