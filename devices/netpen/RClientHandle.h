#pragma once

#include <QMutex>
#include <QScopedPointer>
#include <QTcpSocket>

#include <atomic>
#include <memory>

class NetPenBacklog;
class NetPenHostQueue;
class NetPenLogLimit;
class RClientHandlePrivate;
class RTaskManager;

// One connected network pen: the socket accepted for it, the stream cut into frames, the
// frames decoded into signals that carry the pen's id (its MAC as hexadecimal text, empty until
// the pen has sent it). Lives on the thread of its pool slot once served. Reads no further while
// the host has a full backlog of its frames or the server's queue is full (see NetPenBacklog).
// Its first MAC frame names the pen and is answered once; later MAC frames are ignored whole (no
// signal, not even their index), so a connection owes at most one reply and a peer repeating MACs
// gives the host no work.
class RClientHandle : public QTcpSocket
{
    Q_OBJECT

public:
    // What the socket buffers before the handle reads it. Without a limit the socket would go on
    // reading from the kernel while the handle waits for the host, and memory would grow anyway.
    static constexpr qint64 kReadBufferSize = 16 * 1024;

    // Takes the accepted descriptor as a connected socket. Its debug lines (MAC, name,
    // disconnection, closing) pass debugLimit, the groups of lines it writes to the log pass
    // logLimit, and its frames count in queue; the server's connections share all three, which
    // outlive them. idleTimeoutMs > 0 closes a connection that has
    // sent nothing for that long that the pens' protocol means: only frames with a point or a
    // command it knows count (not empty frames, unknown commands, repeats or later MAC frames).
    // Only time in which the connection was willing to read counts: while it is paused for the
    // host, its peer is held back by TCP, not silent.
    RClientHandle(qintptr descriptor, RTaskManager* manager, NetPenLogLimit* debugLimit,
                  NetPenLogLimit* logLimit, NetPenHostQueue* queue, int idleTimeoutMs,
                  QObject* parent = nullptr);
    ~RClientHandle() override;

    // Whoever takes this connection's frames calls frameTaken() on it after each sigPacketIndex
    // (the last signal of a frame); it outlives the handle.
    std::shared_ptr<NetPenBacklog> backlog() const;
    // From any thread: since when the connection has been idle (sent no frame that counts while
    // the server was willing to read it), in ms of a steady clock.
    qint64 lastFrameAt() const;
    // From any thread: how long, at `now`, the connection has been silent by that measure; 0
    // while it is paused for the host, which holds its peer back.
    qint64 silentSince(qint64 now) const;
    // From any thread: no frame has been cut yet, and a complete one waits in the kernel or has
    // been seen there by an earlier call.
    bool firstFrameWaiting() const;
    // From any thread: the peer has closed, though the connection may still read what it sent.
    bool peerHasClosed() const;
    // From any thread: what the peer sent that is not handed to the host yet, about.
    qint64 unhandedBytes() const;

    // On the handle's own thread, once it serves its pen: starts the idle bound.
    void startServing();
    // On the handle's own thread: its slot went to a new connection. It closes, drops what it has
    // not handed yet and goes off line.
    void giveWay();
    // On the handle's own thread: its pen has connected again. It hands what its peer sent until
    // now, reads nothing more, closes and goes, without calling the pen off line when the new
    // connection carries the pen on.
    void handOver();

signals:
    void sigRecvDataCoordinate(QString id, int status, ushort first, ushort second, ushort third);
    void sigRecvDeviceMacAddress(QString id);
    void sigRecvDeviceName(QString id, QString name);
    void sigDeviceOffLine(QString id);
    void sigPageShow(QString id, int pageCount, int currentPage);
    void sigKeyPress(QString id, uchar key);
    void sigPacketIndex(QString id, int index);

private slots:
    void _q_dataRecived();
    void _q_disconnected();
    void _q_resumeReading();

private:
    static qint64 now();
    // Bytes the kernel holds for the socket that nobody has read; 0 once the socket has closed.
    int kernelUnread() const;
    // The socket has closed: the kernel is asked no more.
    void closeProbe();

    QScopedPointer<RClientHandlePrivate> d;
    std::atomic<qint64> m_lastFrameAt{0};
    // A frame has been handed: the room kept for first frames is not this connection's any more.
    std::atomic<bool> m_frameCut{false};
    std::atomic<bool> m_peerClosed{false};
    std::atomic<bool> m_paused{false};
    std::atomic<qint64> m_unhanded{0};
    // The kernel is asked about the socket, from any thread, through a descriptor of the handle's
    // own, under the lock: the socket's own descriptor is closed by the socket whenever it closes,
    // and the system gives the number to the next connection at once. -1 once the socket has
    // closed (or when the descriptor could not be copied: then only the socket's close is known).
    mutable QMutex m_probeLock;
    int m_probe = -1;
    // Under m_probeLock: a complete frame has been seen waiting in the kernel. The socket takes it
    // from there before this connection cuts it, and in between the kernel shows nothing: the
    // frame still waits, in the socket's hands, until the first cut.
    mutable bool m_firstFrameSeen = false;
    friend class RClientHandlePrivate;
};
