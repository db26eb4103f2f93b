#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class QIODevice;

// Decides from a page picture's own bytes, before any pixel is decoded, whether it may be read
// and what reading it costs. Page pictures come from our document converter (JPEG) or are
// chosen by the teacher (PNG, JPEG, BMP); every other format is refused whatever the file is
// called, since an image reader that guesses the format may decode something far larger than
// the header it reports (an icon holding a huge PNG, a GIF whose screen outgrows its frame).
// The cost is worked out from the headers: the frame and its components, the bit depth, and for
// a progressive JPEG the scans, each of which is a pass over the picture. It is no bound on what
// a decoder may allocate (the decoder process's limits are): it refuses at once, without a
// process, pictures larger than any page shows.
class VloPagePictureCheck
{
public:
    // 64 megapixels at 4 bytes each: the largest picture decoded, in bytes of memory.
    static constexpr qint64 kMaxDecodedBytes = 256000000;
    // libjpeg's own progressive scripts use at most 18 scans; a file with many more costs
    // far more to decode than its size suggests.
    static constexpr int kMaxJpegScans = 40;

    struct Verdict
    {
        // Qt's name of the format ("jpeg", "png", "bmp"); empty when refused.
        QByteArray format;
        // The picture's size in pixels, as its decoder will see it; not valid when the first
        // bytes of a JPEG given to checkHead do not reach its frame.
        QSize size;
        // Memory the decode takes at most: the picture, and a progressive JPEG's coefficients.
        qint64 decodedBytes = 0;
        // Why the picture is refused; empty when it may be read.
        QString refusal;

        bool accepted() const { return refusal.isEmpty(); }
    };

    // Reads `device` from its current position (all of it for a JPEG, the headers of the other
    // formats). The position is left wherever the check stopped.
    static Verdict check(QIODevice* device);
    // The same on the first bytes of a file, `whole` when they are all of it. What lies beyond
    // them is not judged: a JPEG is not refused for a frame or scans past them.
    static Verdict checkHead(const QByteArray& head, bool whole);
    // A JPEG's size: its segments walked up to its frame header, as far into the file as that
    // lies; the bytes come from `read` (a count, 0 at the end). Nothing after the frame is judged.
    static Verdict checkJpegFrame(const std::function<qint64(char*, qint64)>& read);
};
