#pragma once

#include "VloDecoderLimits.h"
#include "VloPictureReply.h"

#include <QByteArray>
#include <QSize>
#include <QString>

#include <atomic>
#include <csignal>
#include <functional>

class VloPictureFile;

// One picture decoder program, kept running for picture after picture: started (by the
// program's VloDecoderLauncher) when the first picture comes, each picture sent through a
// socket on its standard input and output (VloPictureRequest, VloPictureReply). It is killed,
// and started anew for the next picture, only when it dies, outlives a picture's wall-clock
// limit, replies with anything but a picture, has its picture cancelled mid-way, has spent its
// CPU time for life or is asked for another address-space limit or lifetime CPU budget. Blocks
// the calling thread while it runs a picture; needs no event loop. Used by one thread at a time
// (VloDecoderPool).
class VloDecoderProcess
{
public:
    explicit VloDecoderProcess(const QString& program);
    ~VloDecoderProcess();
    VloDecoderProcess(const VloDecoderProcess&) = delete;
    VloDecoderProcess& operator=(const VloDecoderProcess&) = delete;

    // Decodes `file` (opened, its head read) as `format`, scaled to `size`, within `limits`.
    // True when a picture of exactly that size came back (reply()); otherwise failure() says
    // why, or cancelled() was true at one of its looks (every 50 ms at most).
    bool run(VloPictureFile& file, const QByteArray& format, const QSize& size,
             const VloDecoderLimits& limits, const std::function<bool()>& cancelled);

    const VloPictureReply& reply() const { return m_reply; }
    QString failure() const { return m_failure; }
    bool wasCancelled() const { return m_cancelled; }
    // The failure was not the picture's doing but the moment's: the wall clock on a busy
    // machine, a signal sent from outside, a decoder that could not start or be watched or
    // ended before it was ready. Asked again, the picture may well decode.
    bool failedByChance() const { return m_byChance; }

    // The running decoder's process id, or -1.
    int pid() const { return m_pid; }

private:
    bool start(const VloDecoderLimits& limits);
    bool exchange(VloPictureFile& file, const QByteArray& request, const std::function<bool()>& cancelled);
    // Takes the decoder's first message (which parts of its sandbox hold); false until whole.
    bool takeReady(const char*& data, qint64& count);
    // The decoder ended before its reply was whole: why, from its wait status.
    bool ended();
    // Why the decoder ended, from its wait status and the CPU seconds it used.
    QString endCause(const siginfo_t& info, double cpu) const;
    // CPU seconds the decoder has used; -1 when unknown.
    double cpuSeconds() const;
    // Ended by a signal someone else sent: neither the picture, nor its limits, nor this side.
    bool killedFromOutside(const siginfo_t& info, double cpu) const;
    void kill();
    bool fail(const QString& why);
    bool failByChance(const QString& why);

    QString m_program;
    VloPictureReply m_reply{QSize()};
    VloDecoderLimits m_limits;
    qint64 m_deadline = 0;
    std::atomic<int> m_pid{-1};
    int m_pidFd = -1;
    int m_socket = -1;
    QByteArray m_ready;
    QString m_failure;
    bool m_byChance = false;
    bool m_cancelled = false;
};
