/*
 * Passes the host's settings on to one RTcpServer and re-emits that server's signals with their
 * arguments unchanged.
 */
#include "VellopenNetDevice.h"
#include "NetPenLog.h"
#include "RTcpServer.h"

VellopenNetDevice::VellopenNetDevice(QObject* parent) : QObject(parent), m_server(new RTcpServer)
{
    connect(m_server, &RTcpServer::sigRecvDataCoordinate, this, &VellopenNetDevice::sigRecvDataCoordinate);
    connect(m_server, &RTcpServer::sigRecvDeviceMacAddress, this,
            &VellopenNetDevice::sigRecvDeviceMacAddress);
    connect(m_server, &RTcpServer::sigRecvDeviceName, this, &VellopenNetDevice::sigRecvDeviceName);
    connect(m_server, &RTcpServer::sigDeviceOffLine, this, &VellopenNetDevice::sigDeviceOffLine);
    connect(m_server, &RTcpServer::sigPageShow, this, &VellopenNetDevice::sigPageShow);
    connect(m_server, &RTcpServer::sigKeyPress, this, &VellopenNetDevice::sigKeyPress);
    connect(m_server, &RTcpServer::sigPacketIndex, this, &VellopenNetDevice::sigPacketIndex);
}

VellopenNetDevice::~VellopenNetDevice()
{
    // Made without a parent, the server is deleted only here, which ends the pens' connections and
    // threads.
    delete m_server;
}

void VellopenNetDevice::setListenAddress(const QHostAddress& address)
{
    m_server->setListenAddress(address);
}

void VellopenNetDevice::setListenPort(quint16 port)
{
    m_server->setListenPort(port);
}

void VellopenNetDevice::setAllowedPeers(const QList<QHostAddress>& peers)
{
    m_server->setAllowedPeers(peers);
}

void VellopenNetDevice::setIdleTimeout(int ms)
{
    m_server->setIdleTimeout(ms);
}

// Address and port must be set before this call, which listens on them; allowed peers and the idle
// limit still reach later connections.
bool VellopenNetDevice::initConnectInfo()
{
    return m_server->initNetInfo();
}

unsigned VellopenNetDevice::getPort()
{
    // 0 while the server is not listening; if port 0 was set, the one the system picked.
    return m_server->serverPort();
}

void VellopenNetDevice::initLogPath(QString& path)
{
    NetPenLog::instance()->init(path);
}
