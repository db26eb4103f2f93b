#pragma once

#include <QHostAddress>
#include <QList>

class NetPenHostQueue;
class NetPenLogLimit;
class RTaskManager;

class RTcpServerPrivate
{
public:
    RTaskManager* taskManager = nullptr;
    NetPenHostQueue* hostQueue = nullptr;
    NetPenLogLimit* debugLimit = nullptr;
    QHostAddress address = QHostAddress::Any;
    quint16 port = 0;
    QList<QHostAddress> allowedPeers;
    int idleTimeoutMs = 0;
    // An accepted connection that waits for room; -1 when none does.
    qintptr waitingDescriptor = -1;
    QHostAddress waitingPeer;
};
