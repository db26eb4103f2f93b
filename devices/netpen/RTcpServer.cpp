#include "RTcpServer.h"
#include "NetPenBacklog.h"
#include "NetPenHostQueue.h"
#include "NetPenLog.h"
#include "NetPenLogLimit.h"
#include "RClientHandle.h"
#include "RTaskManager.h"
#include "RTcpServer_p.h"

#include <QDebug>
#include <QTimer>

#include <memory>
#include <sys/socket.h>
#include <unistd.h>

RTcpServer::RTcpServer(QObject* parent) : QTcpServer(parent), d(new RTcpServerPrivate)
{
    // Outlives the connections, whose frames it counts: the destructor ends them first.
    d->hostQueue = new NetPenHostQueue(this);
    d->taskManager = new RTaskManager(this);
    // A pen may send name and MAC frames as fast as garbage, and a peer may open and close
    // connections without end: their debug lines go to standard error, beside the log and its
    // size limit, so all connections together pass one limit; so do the lines of peers that are
    // refused, however fast they connect.
    d->debugLimit = new NetPenLogLimit(kDebugLinesPerSecond, this);
    connect(d->debugLimit, &NetPenLogLimit::sigLeftOut, this,
            [](int lines) { qDebug() << "debug lines left out" << lines; });
    // The groups of lines that connections write to the log, however many connections come.
    d->logLimit = new NetPenLogLimit(NetPenLogLimit::kGroupsPerSecond, this);
    connect(d->logLimit, &NetPenLogLimit::sigLeftOut, this,
            [](int groups) { NetPenLog::instance()->logError("error groups left out = %d", groups); });
    connect(d->taskManager, &RTaskManager::sigRoomFreed, this, &RTcpServer::serveWaiting);
    d->waitingTimer = new QTimer(this);
    d->waitingTimer->setInterval(kWaitingLookMs);
    connect(d->waitingTimer, &QTimer::timeout, this, &RTcpServer::serveWaiting);
    d->port = kDefaultPort;
    d->idleTimeoutMs = kDefaultIdleTimeoutMs;
}

RTcpServer::~RTcpServer()
{
    close();
    // Before this object goes: no pen thread may still signal it.
    delete d->taskManager;
    d->debugLimit->flush();
    d->logLimit->flush();
}

void RTcpServer::setListenAddress(const QHostAddress& address)
{
    d->address = address;
}

void RTcpServer::setListenPort(quint16 port)
{
    d->port = port;
}

void RTcpServer::setAllowedPeers(const QList<QHostAddress>& peers)
{
    d->allowedPeers = peers;
}

void RTcpServer::setIdleTimeout(int ms)
{
    d->idleTimeoutMs = ms;
}

bool RTcpServer::initNetInfo()
{
    setMaxPendingConnections(kMaxPens);
    return listen(d->address, d->port);
}

bool RTcpServer::peerAllowed(const QHostAddress& peer) const
{
    if (d->allowedPeers.isEmpty())
        return true;
    for (const QHostAddress& allowed : qAsConst(d->allowedPeers)) {
        if (allowed.isEqual(peer, QHostAddress::TolerantConversion))
            return true;
    }
    return false;
}

void RTcpServer::incomingConnection(qintptr descriptor)
{
    // Before anything is made of it: a peer that is not allowed costs no other connection its
    // place.
    sockaddr_storage address = {};
    socklen_t size = sizeof(address);
    const QHostAddress peer =
        ::getpeername(int(descriptor), reinterpret_cast<sockaddr*>(&address), &size) == 0
            ? QHostAddress(reinterpret_cast<const sockaddr*>(&address))
            : QHostAddress();
    if (!peerAllowed(peer)) {
        if (d->debugLimit->admit())
            NetPenLog::instance()->logError("refused peer %s", peer.toString().toUtf8().constData());
        ::close(int(descriptor));
        return;
    }
    // Accepted whatever the room: in the system's queue, connections that come again at once
    // could stay ahead of a pen for as long as they like. While others wait already, the
    // newcomer waits for their next turn (a connection gone, or the timer): peers that connect
    // without end cost their accept, not a look at every connection each.
    const bool othersWait = !d->waitingRoom.isEmpty();
    if (d->waitingRoom.admit(descriptor, peer) && !othersWait)
        serveWaiting();
}

void RTcpServer::serveWaiting()
{
    // Each turn serves or refuses a guest, or stops.
    while (!d->waitingRoom.isEmpty()) {
        const NetPenWaitingRoom::Guest& guest = d->waitingRoom.next();
        switch (d->taskManager->makeRoom(guest.named)) {
        case RTaskManager::Room::Free: {
            const NetPenWaitingRoom::Guest served = d->waitingRoom.takeNext();
            serve(served.descriptor, served.peer, served.named);
            break;
        }
        case RTaskManager::Room::Later:
            if (!d->waitingTimer->isActive())
                d->waitingTimer->start();
            return;
        case RTaskManager::Room::None:
            // Every slot is a pen's: closed at once, without log or signal.
            d->waitingRoom.refuseNext();
            break;
        }
    }
    d->waitingTimer->stop();
}

void RTcpServer::serve(qintptr descriptor, const QHostAddress& peer, bool named)
{
    // A connection refused here goes at once, not at a later turn of the event loop: by then the
    // server, and the queue its connection counts in, may have gone.
    auto handle = std::make_unique<RClientHandle>(descriptor, d->taskManager, d->debugLimit, d->logLimit,
                                                  d->hostQueue, d->idleTimeoutMs);
    if (handle->state() != QAbstractSocket::ConnectedState) {
        if (d->debugLimit->admit())
            NetPenLog::instance()->logError("cannot take connection %lld: %s", qint64(descriptor),
                                            handle->errorString().toUtf8().constData());
        return;
    }

    connect(handle.get(), &RClientHandle::sigRecvDataCoordinate, this, &RTcpServer::sigRecvDataCoordinate);
    connect(handle.get(), &RClientHandle::sigRecvDeviceMacAddress, this,
            &RTcpServer::sigRecvDeviceMacAddress);
    connect(handle.get(), &RClientHandle::sigRecvDeviceName, this, &RTcpServer::sigRecvDeviceName);
    connect(handle.get(), &RClientHandle::sigDeviceOffLine, this, &RTcpServer::sigDeviceOffLine);
    connect(handle.get(), &RClientHandle::sigPageShow, this, &RTcpServer::sigPageShow);
    connect(handle.get(), &RClientHandle::sigKeyPress, this, &RTcpServer::sigKeyPress);
    connect(handle.get(), &RClientHandle::sigPacketIndex, this, &RTcpServer::sigPacketIndex);
    // Connected last: a frame counts as taken once the host's slots for its last signal have run.
    connect(handle.get(), &RClientHandle::sigPacketIndex, this,
            [backlog = handle->backlog()] { backlog->frameTaken(); });

    // Its slot was free when makeRoom() said so, on this thread. A served connection is the task
    // manager's, which ends it before the server goes.
    if (d->taskManager->addTask(handle.get(), peer, named))
        handle.release();
}
