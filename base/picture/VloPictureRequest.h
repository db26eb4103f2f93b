#pragma once

#include <QByteArray>
#include <QSize>

// What the caller writes to a picture decoder for one picture: a fixed header (the format the
// check found, the size to scale to, the CPU seconds the picture may take), then the file's
// bytes in chunks, each after its 32-bit length, and an empty chunk at the end. A decoder
// answers each request with one VloPictureReply and then waits for the next.
class VloPictureRequest
{
public:
    static constexpr int kHeaderBytes = 8 + 4 * 4;
    static constexpr int kChunkHeaderBytes = 4;

    QByteArray format;
    QSize size;
    int cpuSeconds = 0;

    QByteArray header() const;
    static QByteArray chunkHeader(quint32 bytes);

    // Reads a header; false when it is malformed (then nothing is filled).
    bool readHeader(const char* bytes);
    static quint32 chunkBytes(const char* bytes);
};
