#pragma once

#include <QColor>
#include <QSize>
#include <QString>

// Page pictures for tests: plain pictures of one colour, and tiny JPEG files whose header
// declares a size their few bytes of data do not hold, as a hostile document converter could
// leave them.
namespace PictureFiles {

// A picture of `size` in one colour, in the format the suffix of `path` names.
bool writePlain(const QString& path, const QSize& size, const QColor& colour);

// A JPEG of a few hundred bytes whose frame header declares `declared`; reading it whole
// decodes a picture of that size, most of it grey filler.
bool writeJpegDeclaring(const QString& path, const QSize& declared);

} // namespace PictureFiles
