#pragma once

#include "VellopenNetDeviceGlobal.h"

#include <QHostAddress>
#include <QList>
#include <QObject>

class RTcpServer;

// The network pens' server for a host program: owns the TCP server and re-emits its signals on
// the thread that created it.
class VELLOPENNETDEVICE_EXPORT VellopenNetDevice : public QObject
{
    Q_OBJECT

public:
    explicit VellopenNetDevice(QObject* parent = nullptr);
    ~VellopenNetDevice() override;

    // Settings for the next initConnectInfo(); see RTcpServer.
    void setListenAddress(const QHostAddress& address);
    void setListenPort(quint16 port);
    void setAllowedPeers(const QList<QHostAddress>& peers);
    void setIdleTimeout(int ms);

    // Starts listening; false when that fails (the port is in use).
    bool initConnectInfo();
    // The listening port, 0 when not listening.
    unsigned getPort();
    // The log configuration file ("log4qt.properties") the server's log lines follow.
    void initLogPath(QString& path);

signals:
    void sigRecvDataCoordinate(QString id, int status, ushort first, ushort second, ushort third);
    void sigRecvDeviceMacAddress(QString id);
    void sigRecvDeviceName(QString id, QString name);
    void sigDeviceOffLine(QString id);
    void sigPageShow(QString id, int pageCount, int currentPage);
    void sigKeyPress(QString id, uchar key);
    void sigPacketIndex(QString id, int index);

private:
    RTcpServer* m_server;
};
