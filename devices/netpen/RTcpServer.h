#pragma once

#include "VellopenNetDeviceGlobal.h"

#include <QHostAddress>
#include <QList>
#include <QScopedPointer>
#include <QTcpServer>

class RTcpServerPrivate;

// Listens for network pens and serves each in one of 60 slots, each with a thread of a pool. The
// pens' signals reach this object's thread queued. There is no limit per peer address: a class's
// pens may all come through one router. The connections alive are bounded (RTaskManager): what
// the manager cannot take at once waits in a room of the server's with its descriptor alone
// (NetPenWaitingRoom), or is closed at once when no slot can be had for it; the server never
// stops accepting. The lines that peers cause in the log pass one limit for the whole server.
class VELLOPENNETDEVICE_EXPORT RTcpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 6001;
    static constexpr int kMaxPens = 60;
    // How long a connection may send no frame with a point or a command the pens speak before it
    // is closed: far longer than a pen that is put down stays connected without a word, short
    // enough that dead connections, or peers that send only empty frames, do not keep the slots
    // from a class for long.
    static constexpr int kDefaultIdleTimeoutMs = 30000;
    // The debug lines of all pens together (MAC, name, disconnection, refused peers) in a second:
    // a class connecting at once is shown whole, a flood of frames or connections is not.
    static constexpr int kDebugLinesPerSecond = 60;
    // How often connections that wait for room are looked at again while they wait.
    static constexpr int kWaitingLookMs = 20;

    explicit RTcpServer(QObject* parent = nullptr);
    // Stops listening and ends every pen's connection and thread.
    ~RTcpServer() override;

    // Settings read by initNetInfo() and by each later connection. The pens speak no login, so
    // these are the only checks of a peer: where to listen (any address, port 6001), which peer
    // addresses may connect (empty: everyone) and how long a connection may go without sending a
    // frame that counts (kDefaultIdleTimeoutMs; 0 or less: no limit): one with a point or a
    // command the pens speak; empty frames, unknown commands, repeats and MAC frames after a
    // connection's first do not.
    void setListenAddress(const QHostAddress& address);
    void setListenPort(quint16 port);
    void setAllowedPeers(const QList<QHostAddress>& peers);
    void setIdleTimeout(int ms);

    // Listens with at most 60 pending connections; the result of listening.
    bool initNetInfo();

signals:
    void sigRecvDataCoordinate(QString id, int status, ushort first, ushort second, ushort third);
    void sigRecvDeviceMacAddress(QString id);
    void sigRecvDeviceName(QString id, QString name);
    void sigDeviceOffLine(QString id);
    void sigPageShow(QString id, int pageCount, int currentPage);
    void sigKeyPress(QString id, uchar key);
    void sigPacketIndex(QString id, int index);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    bool peerAllowed(const QHostAddress& peer) const;
    // Makes a connection of the accepted descriptor and has the task manager serve it, or closes it.
    void serve(qintptr descriptor, const QHostAddress& peer, bool named);
    // Serves the waiting connections that the task manager has room for, in their turn, and
    // refuses those it can have none for.
    void serveWaiting();

    QScopedPointer<RTcpServerPrivate> d;
};
