#pragma once

#include "VloDecoderLimits.h"
#include "VloFileIdentity.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

class VloDecoderPool;

// Pictures from outside the running program (page pictures, a lesson file's pictures, pictures
// the teacher inserts) are decoded here and nowhere else. The format is judged from the file's
// first bytes (JPEG, PNG or BMP; VloPagePictureCheck), which refuses at once what no page would
// show; what passes is decoded by one of the decoder programs beside this one
// (VloDecoderPool), each a process of its own, sandboxed and under operating-system limits,
// and comes back scaled to the size asked for. The caller's memory holds only that scaled
// picture, whatever the file. Safe from any thread but the GUI thread, which must not wait for
// a decoder.
class VloPictureDecoder
{
public:
    struct Result
    {
        // Null when refused, unreadable, not decoded or cancelled.
        QImage image;
        // The picture's own size in pixels.
        QSize original;
        // Why there is no picture: "refused: ...", "not readable: ..." or "not decoded: ...".
        QString failure;
        // The failure was the moment's, not the file's (VloDecoderProcess::failedByChance,
        // VloPictureFile::failedByChance): the same file may decode when asked again.
        bool byChance = false;
        bool cancelled = false;
        // The file under the path was not the one expected: nothing was decoded.
        bool otherFile = false;
    };

    // Through the program's shared decoder (VloDecoderPool::shared()).
    VloPictureDecoder();
    explicit VloPictureDecoder(const VloDecoderLimits& limits);
    // Through the decoders of `pool`.
    explicit VloPictureDecoder(VloDecoderPool& pool,
                               const VloDecoderLimits& limits = VloDecoderLimits::fromEnvironment());

    // The picture in `path` scaled to `size` (ignoring its aspect ratio). Blocks until a decoder
    // of the pool is free and has decoded it. `cancelled` is asked now and then; once it says
    // true the decoder is stopped and the result is empty. With a valid `expected`, the file is
    // decoded only when it is that one (Result::otherFile): a size worked out from a header read
    // before is never applied to a file put under the name since.
    Result decode(const QString& path, const QSize& size, const std::function<bool()>& cancelled = {},
                  const VloFileIdentity& expected = {}) const;

    // The picture's size as its header declares it, without decoding (a JPEG's segments are
    // walked up to its frame, however far into the file); invalid when the picture is refused
    // or unreadable (`failure` says why, `byChance` whether the moment's doing, as in Result).
    QSize size(const QString& path, QString* failure = nullptr, bool* byChance = nullptr) const;

    // The decoder program: "vloPictureDecoder" in this program's own folder.
    static QString program();

private:
    VloDecoderPool& m_pool;
    VloDecoderLimits m_limits;
};
