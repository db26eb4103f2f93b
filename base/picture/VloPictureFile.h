#pragma once

#include "VloFileIdentity.h"

#include <QByteArray>
#include <QString>

// The bytes of one picture file from outside the program, read once from one descriptor: its
// first bytes are kept for the content check, the rest is handed on in pieces as it is read, so
// what was checked is what is passed on however the file changes meanwhile. Opening never
// waits (a FIFO or device under a picture's name would otherwise hold the caller); only a
// regular file of at most kMaxBytes is read.
class VloPictureFile
{
public:
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;
    // Enough for the headers of every picture we take; the check reads only these.
    static constexpr int kHeadBytes = 256 * 1024;

    explicit VloPictureFile(const QString& path);
    ~VloPictureFile();
    VloPictureFile(const VloPictureFile&) = delete;
    VloPictureFile& operator=(const VloPictureFile&) = delete;

    // Opens the file and reads its first bytes; false with errorString() when it is no regular
    // file, larger than kMaxBytes or unreadable.
    bool open();
    QString errorString() const { return m_error; }
    // The error is the size limit (the file is refused, not unreadable).
    bool isRefusal() const { return m_refusal; }
    // The error is the process's, not the file's (out of descriptors or memory): opening it
    // again later may succeed.
    bool failedByChance() const { return m_byChance; }

    const QByteArray& head() const { return m_head; }
    // The head is the whole file.
    bool headIsWhole() const { return m_whole; }
    // The file opened, as it was when opened: what is read is this file's, whatever is put under
    // its name since.
    const VloFileIdentity& identity() const { return m_identity; }

    // The next bytes after the head, up to `max`: their count, 0 at the end of the file, -1 on a
    // read error or when the file has grown past kMaxBytes (errorString() says which).
    qint64 readNext(char* data, qint64 max);

private:
    qint64 readSome(char* data, qint64 max);

    QString m_path;
    int m_fd = -1;
    VloFileIdentity m_identity;
    QByteArray m_head;
    bool m_whole = false;
    qint64 m_total = 0;
    QString m_error;
    bool m_refusal = false;
    bool m_byChance = false;
};
