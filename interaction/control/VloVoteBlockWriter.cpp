#include "VloVoteBlockWriter.h"

#include "VloInteractionKeys.h"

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
    {
        // A segment left behind by a killed writer has no process attached: attaching and
        // detaching once removes it. One that a reader holds stays, and create() then fails.
        QSharedMemory probe(m_voteMemory.key());
        if (probe.attach(QSharedMemory::ReadOnly))
            probe.detach();
    }
    if (!m_voteMemory.create(VloInteractionKeys::kVoteBlockSize, QSharedMemory::ReadWrite)) {
        qDebug() << "vote block not published:" << m_voteMemory.errorString();
        return false;
    }
    m_voteMemory.lock();
    std::memcpy(m_voteMemory.data(), &record, sizeof record);
    m_voteMemory.unlock();
    return true;
}
