#pragma once

#include <QHostAddress>
#include <QList>

class RTaskManager;

class RTcpServerPrivate
{
public:
    RTaskManager* taskManager = nullptr;
    QHostAddress address = QHostAddress::Any;
    quint16 port = 0;
    QList<QHostAddress> allowedPeers;
    int firstFrameTimeoutMs = 0;
};
