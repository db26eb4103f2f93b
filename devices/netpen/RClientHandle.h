#pragma once

#include <QScopedPointer>
#include <QTcpSocket>

class RClientHandlePrivate;
class RTaskManager;

// One connected network pen: the socket accepted for it, the stream cut into frames, the
// frames decoded into signals that carry the pen's id (its MAC as hexadecimal text, empty until
// the pen has sent it). Lives on a pool thread of its own once served.
class RClientHandle : public QTcpSocket
{
    Q_OBJECT

public:
    // Takes the accepted descriptor as a connected socket. firstFrameTimeoutMs > 0 closes a
    // connection that has sent no complete frame by then.
    RClientHandle(qintptr descriptor, RTaskManager* manager, int firstFrameTimeoutMs,
                  QObject* parent = nullptr);
    ~RClientHandle() override;

    qintptr descriptor() const;
    QString id() const;
    QString name() const;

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

private:
    QScopedPointer<RClientHandlePrivate> d;
    friend class RClientHandlePrivate;
};
