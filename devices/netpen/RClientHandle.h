#pragma once

#include <QScopedPointer>
#include <QTcpSocket>

#include <atomic>
#include <memory>

class NetPenBacklog;
class NetPenLogLimit;
class RClientHandlePrivate;
class RTaskManager;

// One connected network pen: the socket accepted for it, the stream cut into frames, the
// frames decoded into signals that carry the pen's id (its MAC as hexadecimal text, empty until
// the pen has sent it). Lives on the thread of its pool slot once served. Reads no further while
// the host has a full backlog of its frames (see NetPenBacklog). Its first MAC frame names the
// pen and is answered once; later MAC frames are ignored whole (no signal, not even their index),
// so a connection owes at most one reply and a peer repeating MACs gives the host no work.
class RClientHandle : public QTcpSocket
{
    Q_OBJECT

public:
    // What the socket buffers before the handle reads it. Without a limit the socket would go on
    // reading from the kernel while the handle waits for the host, and memory would grow anyway.
    static constexpr qint64 kReadBufferSize = 64 * 1024;

    // Takes the accepted descriptor as a connected socket. Its debug lines (MAC, name,
    // disconnection, closing) pass debugLimit, which the server's connections share and which
    // outlives them. idleTimeoutMs > 0 closes a connection that has sent no frame for that long
    // (later MAC frames do not count).
    RClientHandle(qintptr descriptor, RTaskManager* manager, NetPenLogLimit* debugLimit, int idleTimeoutMs,
                  QObject* parent = nullptr);
    ~RClientHandle() override;

    qintptr descriptor() const;
    QString id() const;
    QString name() const;
    // Whoever takes this connection's frames calls frameTaken() on it after each sigPacketIndex
    // (the last signal of a frame); it outlives the handle.
    std::shared_ptr<NetPenBacklog> backlog() const;
    // From any thread: whether the connection has sent a MAC frame, and since when it has sent
    // no frame (ms of a steady clock; its acceptance when it has sent none).
    bool sentMac() const;
    qint64 lastFrameAt() const;

    // On the handle's own thread, once it serves its pen: starts the idle bound.
    void startServing();
    // On the handle's own thread: its slot went to a new connection, and it closes.
    void giveWay();
    // Closes a connection that is not served, with no signal and no log.
    void refuse();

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

    QScopedPointer<RClientHandlePrivate> d;
    std::atomic<bool> m_sentMac{false};
    std::atomic<qint64> m_lastFrameAt{0};
    friend class RClientHandlePrivate;
};
