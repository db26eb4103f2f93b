#include "VloVoteBlockWriter.h"

#include "VloInteractionKeys.h"

#include <QDebug>

#include <cstring>

static_assert(sizeof(vote_multi) == VloInteractionKeys::kVoteBlockSize, "the block holds one vote_multi");

namespace {

// A segment left behind by a killed writer has no process attached: attaching and detaching
// once removes it. One that a reader holds stays.
void removeStaleBlock(const QString& key)
{
    QSharedMemory probe(key);
    if (probe.attach(QSharedMemory::ReadOnly))
        probe.detach();
}

} // namespace

VloVoteBlockWriter::VloVoteBlockWriter()
{
    m_voteMemory.setKey(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
}

bool VloVoteBlockWriter::publish(const vote_multi& record)
{
    if (m_voteMemory.isAttached())
        m_voteMemory.detach();
    removeStaleBlock(m_voteMemory.key());
    if (!placeBlock()) {
        qDebug() << "vote block not published:" << m_voteMemory.errorString();
        return false;
    }
    m_voteMemory.lock();
    std::memcpy(m_voteMemory.data(), &record, sizeof record);
    m_voteMemory.unlock();
    return true;
}

bool VloVoteBlockWriter::placeBlock()
{
    const int size = VloInteractionKeys::kVoteBlockSize;
    if (m_voteMemory.create(size, QSharedMemory::ReadWrite))
        return true;
    if (m_voteMemory.error() != QSharedMemory::AlreadyExists)
        return false;
    // The key comes from the key file's inode. A stale segment whose key file was deleted meets
    // a new key file that reuses the inode; create() keeps that file on this error, so the stale
    // segment can be reached and removed now. One that a reader holds still stays.
    removeStaleBlock(m_voteMemory.key());
    return m_voteMemory.create(size, QSharedMemory::ReadWrite);
}
