#pragma once

#include "NetPenWaitingRoom.h"

#include <QHostAddress>
#include <QList>

class NetPenHostQueue;
class NetPenLogLimit;
class QTimer;
class RTaskManager;

class RTcpServerPrivate
{
public:
    RTaskManager* taskManager = nullptr;
    NetPenHostQueue* hostQueue = nullptr;
    NetPenLogLimit* debugLimit = nullptr;
    NetPenLogLimit* logLimit = nullptr;
    QHostAddress address = QHostAddress::Any;
    quint16 port = 0;
    QList<QHostAddress> allowedPeers;
    int idleTimeoutMs = 0;
    // Accepted connections that wait for room.
    NetPenWaitingRoom waitingRoom;
    // Looks at them again while they wait: a guest's MAC frame may come, or a slot free up.
    QTimer* waitingTimer = nullptr;
};
