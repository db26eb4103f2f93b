#include "RClientHandle.h"
#include "NetPenBacklog.h"
#include "NetPenFrame.h"
#include "NetPenLog.h"
#include "NetPenLogLimit.h"
#include "NetPenText.h"
#include "RClientHandle_p.h"
#include "RTaskManager.h"

#include <QDebug>
#include <QTimer>

#include <chrono>
#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Byte `pos` of a frame; bytes past its end read as 0.
quint8 byteAt(const QByteArray& frame, int pos)
{
    return pos < frame.size() ? quint8(frame.at(pos)) : 0;
}

quint16 word(const QByteArray& frame, int pos)
{
    return quint16(byteAt(frame, pos) | (byteAt(frame, pos + 1) << 8));
}

QByteArray logText(const QString& text)
{
    return NetPenText::printable(text).toUtf8();
}

// The signals a frame gives the host, at most: its points, or its command, and its index.
int signalsOf(const QByteArray& frame)
{
    if (word(frame, 1) == 0)
        return 2;
    int signalCount = 1;
    for (int record = NetPenFrame::kHeaderSize; record + NetPenFrame::kRecordSize <= frame.size();
         record += NetPenFrame::kRecordSize)
        signalCount += byteAt(frame, record) == NetPenFrame::kPointRecord ? 1 : 0;
    return signalCount;
}

// A MAC frame that carries address bytes; one without names nothing.
bool isMac(const QByteArray& frame)
{
    return word(frame, 1) == 0 && byteAt(frame, 3) >= 2 &&
           byteAt(frame, NetPenFrame::kHeaderSize) == NetPenFrame::CommandMac;
}

// The id a MAC frame names: its address bytes as upper-case hexadecimal text.
QString idOf(const QByteArray& frame)
{
    return QString::fromLatin1(NetPenText::hex(frame.mid(NetPenFrame::kHeaderSize + 1)));
}

} // namespace

RClientHandle::RClientHandle(qintptr descriptor, RTaskManager* manager, NetPenLogLimit* debugLimit,
                             NetPenLogLimit* logLimit, NetPenHostQueue* queue, int idleTimeoutMs,
                             QObject* parent)
    : QTcpSocket(parent), d(new RClientHandlePrivate(this))
{
    m_lastFrameAt = now();
    d->manager = manager;
    d->descriptor = descriptor;
    d->idleTimeoutMs = idleTimeoutMs;
    d->errorLimit = logLimit;
    d->debugLimit = debugLimit;
    d->backlog = std::make_shared<NetPenBacklog>(queue, this, "_q_resumeReading");
    d->replyTimer = new QTimer(this);
    d->replyTimer->setSingleShot(true);
    d->replyTimer->setTimerType(Qt::PreciseTimer);
    d->replyTimer->setInterval(NetPenFrame::kMacReplyDelayMs);
    connect(d->replyTimer, &QTimer::timeout, this, [this] { d->writeMacReply(); });
    setReadBufferSize(kReadBufferSize);
    m_probe = ::fcntl(int(descriptor), F_DUPFD_CLOEXEC, 0);
    setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(this, &QTcpSocket::readyRead, this, &RClientHandle::_q_dataRecived);
    connect(this, &QTcpSocket::disconnected, this, &RClientHandle::_q_disconnected);
}

RClientHandle::~RClientHandle()
{
    d->backlog->detach();
    closeProbe();
    // The socket's own destructor still closes the connection: nothing may react to that.
    blockSignals(true);
}

std::shared_ptr<NetPenBacklog> RClientHandle::backlog() const
{
    return d->backlog;
}

qint64 RClientHandle::lastFrameAt() const
{
    return m_lastFrameAt.load();
}

qint64 RClientHandle::silentSince(qint64 now) const
{
    return m_paused ? 0 : now - m_lastFrameAt.load();
}

bool RClientHandle::firstFrameWaiting() const
{
    if (m_frameCut)
        return false;
    QMutexLocker locker(&m_probeLock);
    if (m_firstFrameSeen)
        return true;
    char bytes[NetPenFrame::kHeaderSize + 255];
    const ssize_t size = m_probe >= 0 ? ::recv(m_probe, bytes, sizeof(bytes), MSG_PEEK | MSG_DONTWAIT) : 0;
    const QByteArray waiting = QByteArray::fromRawData(bytes, int(qMax<ssize_t>(size, 0)));
    const int head = waiting.indexOf(NetPenFrame::kHead);
    m_firstFrameSeen = head >= 0 && waiting.size() - head >= NetPenFrame::kHeaderSize &&
                       waiting.size() - head >= NetPenFrame::kHeaderSize + byteAt(waiting, head + 3);
    return m_firstFrameSeen;
}

bool RClientHandle::peerHasClosed() const
{
    if (m_peerClosed)
        return true;
    // The socket notices its peer's close only once it has read all before it, which it does not
    // while the host is behind; the kernel knows at once.
    QMutexLocker locker(&m_probeLock);
    if (m_probe < 0)
        return false;
    pollfd closed = {m_probe, POLLRDHUP, 0};
    return ::poll(&closed, 1, 0) > 0 && (closed.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

qint64 RClientHandle::unhandedBytes() const
{
    return m_unhanded + kernelUnread();
}

int RClientHandle::kernelUnread() const
{
    QMutexLocker locker(&m_probeLock);
    int unread = 0;
    return m_probe >= 0 && ::ioctl(m_probe, SIOCINQ, &unread) == 0 ? unread : 0;
}

void RClientHandle::closeProbe()
{
    QMutexLocker locker(&m_probeLock);
    if (m_probe >= 0)
        ::close(m_probe);
    m_probe = -1;
}

void RClientHandle::startServing()
{
    if (d->idleTimeoutMs <= 0 || d->gone || d->peerClosed)
        return;
    // Restarted only when it fires: a frame just notes its time, so a stream of small frames
    // does not rearm a timer for each.
    d->idleTimer = new QTimer(this);
    d->idleTimer->setSingleShot(true);
    connect(d->idleTimer, &QTimer::timeout, this, [this] { d->checkIdle(); });
    d->checkIdle();
}

void RClientHandle::giveWay()
{
    if (d->gone)
        return;
    if (d->debugLimit->admit())
        qDebug() << "server"
                 << "slot given to a new connection, closing" << d->descriptor;
    d->closeAndGo();
}

void RClientHandle::handOver()
{
    if (d->gone || d->handingOver)
        return;
    if (d->debugLimit->admit())
        qDebug() << "server"
                 << "connected again, handing over" << d->descriptor << NetPenText::printable(d->id);
    d->handingOver = true;
    // Owed to a pen that is on its new connection now.
    d->replyTimer->stop();
    d->handOverLeft = bytesAvailable() + kernelUnread();
    d->resume();
}

void RClientHandle::_q_dataRecived()
{
    d->receive();
}

void RClientHandle::_q_disconnected()
{
    // Asked until then, the kernel still answered about this socket: its close is known now.
    d->disconnected();
    closeProbe();
}

void RClientHandle::_q_resumeReading()
{
    d->resume();
}

qint64 RClientHandle::now()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void RClientHandlePrivate::receive()
{
    // The socket keeps the bytes (no more than its read buffer) until the host catches up.
    if (!paused)
        takeArrival();
    // Paused or not, and whatever the cutting found, the manager judges this connection by what
    // it holds now.
    noteUnhanded();
}

void RClientHandlePrivate::takeArrival()
{
    const qint64 available = q_ptr->bytesAvailable();
    if (available <= 0) {
        NetPenLog::instance()->logError("q_ptr->bytesAvailable() = %d", int(available));
        return;
    }
    if (mayReadSocket()) {
        buffer.append(readSocket());
        previousFrame.clear();
        cutFrames();
    }
    finishHandOver();
}

QByteArray RClientHandlePrivate::readSocket()
{
    if (!handingOver)
        return q_ptr->readAll();
    const QByteArray bytes = q_ptr->read(handOverLeft);
    handOverLeft -= bytes.size();
    return bytes;
}

bool RClientHandlePrivate::mayReadSocket() const
{
    return !handingOver || handOverLeft > 0;
}

void RClientHandlePrivate::finishHandOver()
{
    if (!handingOver || paused || handOverLeft > 0 || gone)
        return;
    // A frame the pen had not finished on this connection comes whole on its new one, if at all.
    closeAndGo();
}

void RClientHandlePrivate::closeAndGo()
{
    dropped = true;
    buffer.clear();
    replyTimer->stop();
    q_ptr->abort();
    goOffLine();
}

void RClientHandlePrivate::refuseClaim(const QString& claimed)
{
    if (errorLimit->admit())
        NetPenLog::instance()->logError(
            "device name = %s in use from another address, closing connection %lld",
            logText(claimed).constData(), qint64(descriptor));
    closeAndGo();
}

void RClientHandlePrivate::cutFrames()
{
    if (manager && !manager->mayHand(q_ptr)) {
        pause();
        return;
    }
    // Frames are cut from `start` on and the buffer is compacted once at the end: removing each
    // frame from the front would move the rest of a large read once per frame.
    int start = 0;
    for (;;) {
        // A frame begins only at a head. Bytes before the next one are garbage whatever the flag
        // says: a buffer taken to be in step may still begin with garbage (a new arrival after a
        // clean frame, or the very first bytes), and cutting there would misread what follows.
        const int head = buffer.indexOf(NetPenFrame::kHead, start);
        const int dropped = (head < 0 ? buffer.size() : head) - start;
        if (previousFrame.isEmpty()) {
            if (dropped > 0)
                logArrivalGarbage(dropped);
            synchronised = head >= 0;
        } else if (dropped > 0) {
            logGarbageAfterFrame(previousFrame,
                                 QByteArray::fromRawData(buffer.constData() + start, buffer.size() - start),
                                 dropped);
        }
        start += dropped;

        if (buffer.size() - start < NetPenFrame::kHeaderSize)
            break;
        const int frameSize = NetPenFrame::kHeaderSize + byteAt(buffer, start + 3);
        if (buffer.size() - start < frameSize)
            break;
        const QByteArray frame = QByteArray::fromRawData(buffer.constData() + start, frameSize);
        // Ignored whole, so a peer repeating MACs costs the host nothing and does not count as
        // heard from.
        if (isLaterMac(frame)) {
            previousFrame = QByteArray(frame.constData(), frame.size());
            start += frameSize;
            continue;
        }
        if (manager && isMac(frame)) {
            const RTaskManager::Claim claim = manager->claim(q_ptr, idOf(frame));
            // A pen that connects again: its old connection's frames go first.
            if (claim == RTaskManager::Claim::Wait) {
                pause();
                break;
            }
            if (claim == RTaskManager::Claim::Refused) {
                refuseClaim(idOf(frame));
                return;
            }
        }
        if (!backlog->tryHand(!q_ptr->m_frameCut, signalsOf(frame))) {
            pause();
            break;
        }
        previousFrame = QByteArray(frame.constData(), frame.size());
        start += frameSize;
        q_ptr->m_frameCut = true;
        if (decodeFrame(previousFrame))
            q_ptr->m_lastFrameAt = RClientHandle::now();
        emit q_ptr->sigPacketIndex(id, word(previousFrame, 1));
    }
    buffer.remove(0, start);
}

void RClientHandlePrivate::noteUnhanded()
{
    q_ptr->m_unhanded = buffer.size() + q_ptr->bytesAvailable();
}

void RClientHandlePrivate::resume()
{
    // Safe to call whenever: a backlog still full pauses the cutting again at once. A resume
    // queued before the connection went off line finds nothing to do.
    if (gone)
        return;
    unpause();
    cutFrames();
    // Each read is an arrival of its own, as if readyRead had come for it.
    while (!paused && q_ptr->bytesAvailable() > 0 && mayReadSocket()) {
        buffer.append(readSocket());
        previousFrame.clear();
        cutFrames();
    }
    if (!paused && peerClosed)
        goOffLine();
    finishHandOver();
    noteUnhanded();
}

void RClientHandlePrivate::logArrivalGarbage(int dropped)
{
    if (!errorLimit->admit())
        return;
    NetPenLog* log = NetPenLog::instance();
    log->logError("recv new error device name = %s", logText(id).constData());
    log->logError("recv new  package filter size = %d", dropped);
}

void RClientHandlePrivate::logGarbageAfterFrame(const QByteArray& frame, const QByteArray& rest, int dropped)
{
    // The frame and the rest are shown once, until the next arrival finds the stream in step.
    const bool first = synchronised;
    synchronised = false;
    if (!errorLimit->admit())
        return;
    NetPenLog* log = NetPenLog::instance();
    if (first) {
        log->logError("error device name = %s", logText(id).constData());
        log->logError("error package crt package content = %s", NetPenText::hexDump(frame).constData());
        log->logError("error package next package content = %s", NetPenText::hexDump(rest).constData());
    }
    log->logError("error package filter size = %d", dropped);
}

bool RClientHandlePrivate::decodeFrame(const QByteArray& frame)
{
    // A repeat is the previous frame again, byte for byte.
    if (frame == lastFrame)
        return false;
    lastFrame = frame;

    const int index = word(frame, 1);
    const int length = byteAt(frame, 3);
    const int payload = NetPenFrame::kHeaderSize;
    if (index != 0) {
        bool points = false;
        for (int record = payload; record + NetPenFrame::kRecordSize <= payload + length;
             record += NetPenFrame::kRecordSize) {
            if (byteAt(frame, record) != NetPenFrame::kPointRecord)
                continue;
            points = true;
            emit q_ptr->sigRecvDataCoordinate(id, byteAt(frame, record + 1), word(frame, record + 2),
                                              word(frame, record + 4), word(frame, record + 6));
        }
        return points;
    }

    const QByteArray rest = frame.mid(payload + 1);
    switch (byteAt(frame, payload)) {
    case NetPenFrame::CommandKey:
        emit q_ptr->sigKeyPress(id, byteAt(frame, payload + 1));
        break;
    case NetPenFrame::CommandStudentName:
        name = QString::fromUtf8(rest);
        if (debugLimit->admit())
            qDebug() << "STU_NAME" << NetPenText::printable(name);
        emit q_ptr->sigRecvDeviceName(id, name);
        break;
    case NetPenFrame::CommandPage:
        emit q_ptr->sigPageShow(id, byteAt(frame, payload + 2) & 0x3F, byteAt(frame, payload + 1));
        break;
    case NetPenFrame::CommandMac: {
        // Without address bytes it names nothing.
        if (rest.isEmpty())
            return false;
        // One name and one answer a connection (later MAC frames never get here): a peer
        // repeating MACs gets neither a new id nor replies that pile up unread.
        named = true;
        id = idOf(frame);
        emit q_ptr->sigRecvDeviceMacAddress(id);
        if (debugLimit->admit())
            qDebug() << "D_MAC" << id;
        if (!peerClosed)
            replyTimer->start();
        break;
    }
    default:
        return false;
    }
    return true;
}

bool RClientHandlePrivate::isLaterMac(const QByteArray& frame) const
{
    return named && word(frame, 1) == 0 && byteAt(frame, NetPenFrame::kHeaderSize) == NetPenFrame::CommandMac;
}

void RClientHandlePrivate::pause()
{
    if (paused)
        return;
    paused = true;
    pausedAt = RClientHandle::now();
    q_ptr->m_paused = true;
}

void RClientHandlePrivate::unpause()
{
    if (!paused)
        return;
    paused = false;
    // The peer was held back, not silent: the bound goes on from where the pause began.
    q_ptr->m_lastFrameAt += RClientHandle::now() - pausedAt;
    q_ptr->m_paused = false;
}

void RClientHandlePrivate::checkIdle()
{
    // Bytes that wait to be read may hold a frame that counts: they are read before the
    // connection is judged.
    if (!paused && q_ptr->bytesAvailable() > 0)
        receive();
    else if (!paused && q_ptr->kernelUnread() > 0)
        q_ptr->waitForReadyRead(0);
    if (gone || peerClosed)
        return;
    // A pause is the host's doing, not the peer's silence: the bound is looked at again later,
    // counted from where the pause ends.
    if (paused) {
        idleTimer->start(idleTimeoutMs);
        return;
    }
    const qint64 idleMs = RClientHandle::now() - q_ptr->m_lastFrameAt;
    if (idleMs < idleTimeoutMs) {
        idleTimer->start(int(idleTimeoutMs - idleMs));
        return;
    }
    if (debugLimit->admit())
        NetPenLog::instance()->logError("no frame for %d ms, closing device name = %s", idleTimeoutMs,
                                        logText(id).constData());
    q_ptr->abort();
}

void RClientHandlePrivate::writeMacReply()
{
    if (q_ptr->state() == QAbstractSocket::ConnectedState)
        q_ptr->write(NetPenFrame::macReply());
}

void RClientHandlePrivate::disconnected()
{
    // Its slot has gone already, and so has what it had not handed.
    if (dropped)
        return;
    // The reply owed goes. Frames the peer sent before it closed still reach the host, after
    // those it has to take; when they cannot all go now, the slot is free at once all the same
    // (the manager sees the close when they are cut, unless the closed connections that drain
    // are as many as the server allows) and they go on this thread beside the connection that
    // has the slot next.
    peerClosed = true;
    q_ptr->m_peerClosed = true;
    replyTimer->stop();
    if (idleTimer)
        idleTimer->stop();
    resume();
}

void RClientHandlePrivate::goOffLine()
{
    if (gone)
        return;
    gone = true;
    if (idleTimer)
        idleTimer->stop();
    if (debugLimit->admit())
        qDebug() << "server"
                 << "disconnected" << descriptor << NetPenText::printable(id);
    // The pen is on line still on a newer connection, which takes its frames after these.
    if (!manager || !manager->isSuperseded(q_ptr))
        emit q_ptr->sigDeviceOffLine(id);
    // Closed already; so is the kernel's copy, before the manager counts the connection gone.
    q_ptr->closeProbe();
    if (manager)
        manager->removeTask(q_ptr);
    // Goes when its thread ends.
    q_ptr->deleteLater();
}
