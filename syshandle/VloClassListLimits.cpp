/*
 * Cuts one class-list cell to the length limit and encodes it as UTF-8.
 */
#include "VloClassListLimits.h"

namespace VloClassListLimits {

std::string cellText(const QString& text, bool& cut)
{
    if (text.size() <= kMaxCellLength)
        return text.toUtf8().toStdString();
    int length = kMaxCellLength;
    // A high surrogate in the last kept unit would lose its partner, so 63 units stay instead of
    // 64.
    if (text.at(length - 1).isHighSurrogate())
        --length;
    cut = true;
    return text.left(length).toUtf8().toStdString();
}

} // namespace VloClassListLimits
