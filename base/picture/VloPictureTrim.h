#pragma once

#include <QByteArray>

// Leaves out of a picture's bytes what no pixel needs and what an image reader would still
// spend work on: a PNG's text chunks (tEXt, zTXt, iTXt; the reader inflates every zTXt), and a
// JPEG's comments and application segments other than JFIF (APP0) and Adobe's (APP14, which
// names the colour transform). Every other byte stays as it was: a PNG's chunks carry their own
// CRCs, a JPEG's segments their own lengths. A stream that does not parse is left as it is from
// the point where it stops parsing, for the reader to refuse.
class VloPictureTrim
{
public:
    // Trims `bytes`, a picture in `format` ("png" or "jpeg"; any other is left whole), in place.
    static void trim(QByteArray& bytes, const QByteArray& format);

private:
    static void trimPng(QByteArray& bytes);
    static void trimJpeg(QByteArray& bytes);
};
