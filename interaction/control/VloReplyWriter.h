#pragma once

#include <QByteArray>
#include <QString>

// Writes the interaction program's replies to its standard output. Replies come from the GUI
// thread and from the receiver driver's thread; each goes out whole, under one lock, so the
// parent never reads the bytes of two replies interleaved.
class VloReplyWriter
{
public:
    // The text as UTF-8, without a line end, on standard output. False when it could not be
    // written whole; a parent that stopped reading (EPIPE) is not an error worth a message.
    static bool writeReply(const QString& text);
    // The same on any descriptor, looping on short writes.
    static bool writeAll(int fd, const QByteArray& bytes);
};
