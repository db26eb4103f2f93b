#pragma once

#include <QScopedPointer>
#include <QTcpSocket>

#include <memory>

class NetPenBacklog;
class NetPenLogLimit;
class RClientHandlePrivate;
class RTaskManager;

// One connected network pen: the socket accepted for it, the stream cut into frames, the
// frames decoded into signals that carry the pen's id (its MAC as hexadecimal text, empty until
// the pen has sent it). Lives on a pool thread of its own once served. Reads no further while the
// host has a full backlog of its frames (see NetPenBacklog), nor while its peer leaves too many
// replies unread (see NetPenReplyQueue).
class RClientHandle : public QTcpSocket
{
    Q_OBJECT

public:
    // Takes the accepted descriptor as a connected socket. Its debug lines (MAC, name,
    // disconnection) pass debugLimit, which the server's connections share and which outlives
    // them. firstFrameTimeoutMs > 0 closes a connection that has sent no complete frame by then.
    RClientHandle(qintptr descriptor, RTaskManager* manager, NetPenLogLimit* debugLimit,
                  int firstFrameTimeoutMs, QObject* parent = nullptr);
    ~RClientHandle() override;

    qintptr descriptor() const;
    QString id() const;
    QString name() const;
    // Whoever takes this connection's frames calls frameTaken() on it after each sigPacketIndex
    // (the last signal of a frame); it outlives the handle.
    std::shared_ptr<NetPenBacklog> backlog() const;

    // On the handle's own thread, once it serves its pen: starts the first-frame time limit.
    void startServing();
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
    QScopedPointer<RClientHandlePrivate> d;
    friend class RClientHandlePrivate;
};
