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

} // namespace PictureFiles
