/*
 * Attaches to the shared block for the length of one call, checks that it is large enough and
 * copies it out under its lock.
 */
#include "VloVoteBlockReader.h"

#include "VloInteractionKeys.h"

#include <QSharedMemory>

bool VloVoteBlockReader::read(QByteArray* block)
{
    QSharedMemory memory(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
    if (!memory.attach(QSharedMemory::ReadOnly))
        return false;
    if (memory.size() < VloInteractionKeys::kVoteBlockSize || !memory.lock())
        return false;
    *block = QByteArray(static_cast<const char*>(memory.constData()), VloInteractionKeys::kVoteBlockSize);
    memory.unlock();
    return true;
}
