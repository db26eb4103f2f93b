#pragma once

#include "VloPictureReply.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <functional>

class VloPictureFile;

// The bounds of one decoder process, set by the operating system before it sees a byte of the
// picture (address space and CPU time) or kept by the caller (wall-clock time, after which the
// caller kills it).
struct VloDecoderLimits
{
    qint64 addressSpaceBytes = 512LL * 1024 * 1024;
    int cpuSeconds = 10;
    int wallMs = 20000;
};

// One run of the picture decoder program: started with its limits, fed the bytes of a picture
// file through its standard input, read back through its standard output (VloPictureReply),
// and killed when the caller gives up on it (cancelled), when it outlives its wall-clock limit
// or when its reply goes wrong. Blocks the calling thread meanwhile; needs no event loop.
class VloDecoderProcess
{
public:
    VloDecoderProcess(const QString& program, const VloDecoderLimits& limits);
    ~VloDecoderProcess();
    VloDecoderProcess(const VloDecoderProcess&) = delete;
    VloDecoderProcess& operator=(const VloDecoderProcess&) = delete;

    // Decodes `file` (opened, its head read) as `format`, scaled to `size`. True when a picture
    // of exactly that size came back (reply()); otherwise failure() says why, or cancelled()
    // was true at one of its looks (every 50 ms at most).
    bool run(VloPictureFile& file, const QByteArray& format, const QSize& size,
             const std::function<bool()>& cancelled);

    const VloPictureReply& reply() const { return m_reply; }
    QString failure() const { return m_failure; }
    bool wasCancelled() const { return m_cancelled; }

private:
    bool start(const QByteArray& format, const QSize& size);
    bool exchange(VloPictureFile& file, const std::function<bool()>& cancelled);
    // Waits for the decoder to end, until the wall-clock limit; its wait status, or -1.
    int reap();
    void kill();
    bool fail(const QString& why);

    QString m_program;
    VloDecoderLimits m_limits;
    VloPictureReply m_reply{QSize()};
    qint64 m_deadline = 0;
    int m_pid = -1;
    int m_pidFd = -1;
    int m_socket = -1;
    QString m_failure;
    bool m_cancelled = false;
};
