#pragma once

#include <QSharedMemory>

// Creating a named System V segment past stale ones. A segment whose process was killed stays
// with nobody attached. Its key comes from a key file's inode, so it is reached through its own
// key file, or through a new key file that reuses the inode of a deleted one.
namespace VloSharedSegment {

// Creates memory's segment (its key set) of `size` bytes, read-write. A stale segment in the way
// is removed first, and once more when create() meets one through the key file it has just
// made (Qt keeps that file on "already exists"). False while a live process holds the key.
bool create(QSharedMemory& memory, int size);

} // namespace VloSharedSegment
