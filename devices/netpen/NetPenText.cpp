/*
 * Filters text by UTF-16 unit and renders bytes as hex for log lines.
 */
#include "NetPenText.h"

namespace NetPenText {

QString printable(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // Surrogates lie outside these ranges, so characters beyond 16 bits survive whole.
        const bool control = u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029;
        if (!control)
            out.append(c);
    }
    return out;
}

QByteArray hex(const QByteArray& bytes)
{
    return bytes.toHex().toUpper();
}

QByteArray hexDump(const QByteArray& bytes)
{
    // 100 bytes give 128 digits, then the full count, 100.
    return hex(bytes.left(kDumpBytes)) + " (" + QByteArray::number(bytes.size()) + " bytes)";
}

} // namespace NetPenText
