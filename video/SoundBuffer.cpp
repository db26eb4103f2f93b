#include "SoundBuffer.h"

#include <cstring>

void SoundBuffer::append(const QByteArray& pcm)
{
    m_data.append(pcm);
}

bool SoundBuffer::takeBlock(char* out, int bytes)
{
    if (size() < bytes)
        return false;
    std::memcpy(out, m_data.constData() + m_readPos, static_cast<size_t>(bytes));
    m_readPos += bytes;
    // Compact once the taken part outweighs the rest: each byte moves at most once on average.
    if (m_readPos >= m_data.size() - m_readPos) {
        m_data.remove(0, m_readPos);
        m_readPos = 0;
    }
    return true;
}

void SoundBuffer::clear()
{
    m_data.clear();
    m_readPos = 0;
}
