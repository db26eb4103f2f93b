#pragma once

#include <QByteArray>

// The frame network pens speak in both directions (little-endian):
//   byte 0 head 0xAA, bytes 1-2 index, byte 3 payload length n, then n payload bytes.
// Frames with an index other than 0 carry 8-byte point records; index 0 carries a command in
// payload byte 0.
namespace NetPenFrame {

constexpr char kHead = char(0xAA);
constexpr int kHeaderSize = 4;
constexpr int kRecordSize = 8;
constexpr quint8 kPointRecord = 2;

enum Command : quint8
{
    CommandKey = 0x38,
    CommandStudentName = 0x39,
    CommandPage = 0x47,
    CommandMac = 0x4B,
};

// Sent on a pen's socket kMacReplyDelayMs after its MAC frame.
constexpr int kMacReplyDelayMs = 100;
inline QByteArray macReply()
{
    return QByteArray::fromHex("AA6B00010500");
}

} // namespace NetPenFrame
