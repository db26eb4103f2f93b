#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

// What the picture decoder writes back on its standard output: a fixed header, then either the
// picture's pixels (32 bits each, rows without padding) or a short text saying why there is no
// picture. The decoder writes it with `pixels` (the header, then the picture's own rows as they
// lie in memory) or `failure`; the caller reads it piece by piece with `take` until `complete`,
// then `finish`, trusting nothing: the picture must have exactly the size asked for and exactly
// its bytes, nothing more.
class VloPictureReply
{
public:
    // A reason text longer than this is malformed.
    static constexpr int kMaxReasonBytes = 512;

    // `image` in the pixel format of a reply (no copy when it has that format already).
    static QImage pixels(const QImage& image);
    // The header of a reply holding `pixels`, decoded from a picture of `original` pixels; the
    // rows of `pixels` follow it.
    static QByteArray pictureHeader(const QImage& pixels, const QSize& original);
    // The whole reply of a picture (header and rows).
    static QByteArray picture(const QImage& image, const QSize& original);
    // The reply bytes saying why nothing was decoded.
    static QByteArray failure(const QString& reason);

    // A reader expecting a picture of `size`.
    explicit VloPictureReply(const QSize& size);

    // Takes the next bytes; false once the reply is malformed (more bytes, a wrong header).
    bool take(const char* data, qint64 count);
    // The header and every byte it announces have arrived.
    bool complete() const;
    // After the last byte: true when a whole picture or a whole reason arrived.
    bool finish();

    // Valid after a successful finish.
    bool hasPicture() const { return m_status == kPicture; }
    const QImage& image() const { return m_image; }
    QSize original() const { return m_original; }
    QString reason() const { return QString::fromUtf8(m_reason); }
    // Why the reply is malformed.
    QString fault() const { return m_fault; }

private:
    enum : quint32
    {
        kPicture = 0,
        kFailure = 1
    };

    bool fail(const QString& fault);
    bool readHeader();

    QSize m_size;
    QByteArray m_header;
    quint32 m_status = kFailure;
    bool m_headerRead = false;
    QSize m_original;
    QImage m_image;
    qint64 m_pixelBytes = 0;
    qint64 m_received = 0;
    QByteArray m_reason;
    qint64 m_reasonBytes = 0;
    QString m_fault;
};
