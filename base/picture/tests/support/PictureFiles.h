#pragma once

#include <QByteArray>
#include <QColor>
#include <QSize>
#include <QString>

// Page pictures for tests: plain pictures of one colour, and small files that cost far more to
// decode than their size, as a hostile document converter could leave them.
namespace PictureFiles {

// A picture of `size` in one colour, in the format the suffix of `path` names.
bool writePlain(const QString& path, const QSize& size, const QColor& colour);

// A JPEG of a few hundred bytes whose frame header declares `declared`; reading it whole
// decodes a picture of that size, most of it grey filler.
bool writeJpegDeclaring(const QString& path, const QSize& declared);

// A PNG of `size` in 8-bit or 16-bit RGBA, all transparent: each row is compressed once and
// repeated, so even 20000 x 20000 pixels take a second to write and 1.6 MB on disk.
QByteArray transparentPng(const QSize& size, int bitDepth);
bool writeTransparentPng(const QString& path, const QSize& size, int bitDepth);

// An icon whose directory declares `declared` (at most 256 x 256) but which holds a transparent
// 8-bit PNG of `held`.
bool writeIconHoldingPng(const QString& path, const QSize& declared, const QSize& held);

// A GIF of 35 bytes: a logical screen of `screen` and one frame of `frame` pixels. Its reader
// reports the frame's size but paints the frame on a picture of the screen's.
bool writeGifWithScreen(const QString& path, const QSize& screen, const QSize& frame);

// A progressive JPEG of `size` in `colour` as Qt's writer makes it (10 scans), with
// `emptyScans` scans without data added before its end; each is a pass over the whole picture.
bool writeProgressiveJpeg(const QString& path, const QSize& size, const QColor& colour, int emptyScans);

// A page like the converter's: a document page of lines of text-like marks on white, RGB32,
// saved as JPEG at quality 90 (the suffix of `path` picks another format).
bool writeDocumentPage(const QString& path, const QSize& size);

// A PNG of 55 bytes: a header of 10 x 10 pixels, then a zTXt chunk whose length field declares
// `declared` bytes, and nothing after it.
bool writePngDeclaringText(const QString& path, quint32 declared);

// A 100 x 100 PNG with `chunks` zTXt chunks before its pixels, each inflating to `inflated`
// bytes (kept small on disk: the text is all zeros).
bool writePngWithTexts(const QString& path, int chunks, int inflated);

// An Adam7-interlaced 8-bit RGBA PNG of `size`, all transparent.
bool writeInterlacedPng(const QString& path, const QSize& size);

// A transparent, Adam7-interlaced 8-bit RGBA PNG of `size`, every row Paeth-filtered, whose pixel
// data begins with `blocks` (a multiple of eight) empty deflate blocks, each with codes of its
// own: its reader builds a block's code tables before it finds the block empty, some microseconds
// of work for 30 bytes of file.
bool writePngOfEmptyBlocks(const QString& path, const QSize& size, int blocks);

// A baseline JPEG whose frame declares `size` in three components, each in a scan of its own
// (not interleaved) with almost no data.
bool writeMultiScanJpeg(const QString& path, const QSize& size);

// A JPEG of 8 x 8 pixels with `segments` comment segments of 65533 bytes before its frame.
bool writeJpegWithComments(const QString& path, int segments);

// An 8-bit BMP of `size` compressed with RLE8 whose data ends the picture at once.
bool writeRle8Bmp(const QString& path, const QSize& size);

// A 32-bit BMP with an alpha mask (version 5 header) declaring `size`, holding `rows` rows.
bool writeAlphaBmp(const QString& path, const QSize& size, int rows);

// Only the headers a picture check reads: a 16-bit RGBA PNG, or a 24-bit BMP, of `width` x
// `height` pixels, which may be far beyond what a file could hold.
bool writePngHeader(const QString& path, quint32 width, quint32 height, int bitDepth);
bool writeBmpHeader(const QString& path, qint32 width, qint32 height);

// A JPEG of 8 x 8 pixels made `bytes` long by a hole at its end (a sparse file).
bool writeSparseJpeg(const QString& path, qint64 bytes);

} // namespace PictureFiles
