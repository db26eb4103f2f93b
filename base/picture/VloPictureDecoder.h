#pragma once

#include "VloDecoderProcess.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <functional>

// Pictures from outside the running program (page pictures, a lesson file's pictures, pictures
// the teacher inserts) are decoded here and nowhere else. The format is judged from the file's
// first bytes (JPEG, PNG or BMP; VloPagePictureCheck), which refuses at once what no page would
// show; what passes is decoded by the decoder program beside this one, in a process of its own
// under operating-system limits, and comes back scaled to the size asked for. The caller's
// memory holds only that scaled picture, whatever the file.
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
        bool cancelled = false;
    };

    explicit VloPictureDecoder(const VloDecoderLimits& limits = VloDecoderLimits());

    // The picture in `path` scaled to `size` (ignoring its aspect ratio). `cancelled` is asked
    // now and then; once it says true the decoder is stopped and the result is empty.
    Result decode(const QString& path, const QSize& size, const std::function<bool()>& cancelled = {}) const;

    // The picture's size as its header declares it, without decoding; invalid when the picture
    // is refused or unreadable (`failure` says why). A JPEG whose frame lies beyond the first
    // bytes is measured by the decoder.
    QSize size(const QString& path, QString* failure = nullptr) const;

    // The decoder program: "vloPictureDecoder" in this program's own folder.
    static QString program();

private:
    VloDecoderLimits m_limits;
};
