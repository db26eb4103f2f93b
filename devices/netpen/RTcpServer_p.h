#pragma once

#include <QHostAddress>
#include <QList>

class NetPenLogLimit;
class RTaskManager;

class RTcpServerPrivate
{
public:
    RTaskManager* taskManager = nullptr;
    NetPenLogLimit* debugLimit = nullptr;
    QHostAddress address = QHostAddress::Any;
    quint16 port = 0;
    QList<QHostAddress> allowedPeers;
    int idleTimeoutMs = 0;
};
