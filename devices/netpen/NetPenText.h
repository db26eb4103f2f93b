#pragma once

#include <QByteArray>
#include <QString>

// Texts that come from a pen, made safe to write into a log line.
namespace NetPenText {

// The text without control characters (C0, DEL, C1 and the Unicode line and paragraph
// separators), so a pen cannot forge or break log lines.
QString printable(const QString& text);

// The bytes as upper-case hexadecimal, two characters a byte, no separators.
QByteArray hex(const QByteArray& bytes);

constexpr int kDumpBytes = 64;

// For log lines: at most the first kDumpBytes bytes as hex, then the total count, as in
// "AA0500 (3 bytes)"; a line stays short however much a pen sends.
QByteArray hexDump(const QByteArray& bytes);

} // namespace NetPenText
