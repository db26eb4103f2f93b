#pragma once

#include "VelloDeviceDefine.h"

#include <QSharedMemory>

// The writer's side of the shared-memory vote block: each publication replaces the segment by a
// new one holding the record. The writer stays attached to its segment until the next
// publication, so the block outlives the announcement.
class VloVoteBlockWriter
{
public:
    VloVoteBlockWriter();

    // False (nothing placed) when the segment cannot be made, above all while a reader is still
    // attached to the previous block.
    bool publish(const vote_multi& record);

private:
    QSharedMemory m_voteMemory;
};
