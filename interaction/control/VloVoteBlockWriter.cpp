#include "VloVoteBlockWriter.h"

#include "VloInteractionKeys.h"
#include "VloSharedSegment.h"

#include <QDebug>

#include <cstring>

static_assert(sizeof(vote_multi) == VloInteractionKeys::kVoteBlockSize, "the block holds one vote_multi");

VloVoteBlockWriter::VloVoteBlockWriter()
{
    m_voteMemory.setKey(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
}

bool VloVoteBlockWriter::publish(const vote_multi& record)
{
    if (m_voteMemory.isAttached())
        m_voteMemory.detach();
    // A killed writer's block goes on the way; one that a reader holds stays, and nothing is
    // published then.
    if (!VloSharedSegment::create(m_voteMemory, VloInteractionKeys::kVoteBlockSize)) {
        qDebug() << "vote block not published:" << m_voteMemory.errorString();
        return false;
    }
    m_voteMemory.lock();
    std::memcpy(m_voteMemory.data(), &record, sizeof record);
    m_voteMemory.unlock();
    return true;
}
