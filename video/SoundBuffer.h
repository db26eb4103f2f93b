#pragma once

#include <QByteArray>

// PCM bytes appended at the back and taken from the front in fixed-size blocks. Taken bytes are
// dropped in bulk, so taking a block from a long buffer does not move the rest every time.
// Not locked: the owner guards it.
class SoundBuffer
{
public:
    void append(const QByteArray& pcm);
    // Bytes not taken yet.
    int size() const { return m_data.size() - m_readPos; }
    // Copies the first `bytes` bytes to out and drops them; false (nothing taken) when fewer
    // remain.
    bool takeBlock(char* out, int bytes);
    void clear();

private:
    QByteArray m_data;
    int m_readPos = 0;
};
