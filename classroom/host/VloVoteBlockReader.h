#pragma once

#include <QByteArray>

// Reads the vote block that the interaction program publishes in shared memory before it writes
// "vlo_voteresult".
class VloVoteBlockReader
{
public:
    // Copies the block under its lock. False (and `block` untouched) when no block exists.
    static bool read(QByteArray* block);
};
