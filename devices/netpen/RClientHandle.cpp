#include "RClientHandle.h"
#include "NetPenBacklog.h"
#include "NetPenFrame.h"
#include "NetPenLog.h"
#include "NetPenLogLimit.h"
#include "NetPenReplyQueue.h"
#include "NetPenText.h"
#include "RClientHandle_p.h"
#include "RTaskManager.h"

#include <QDebug>
#include <QTimer>

namespace {

// What the socket buffers before the handle reads it. Without a limit the socket would go on
// reading from the kernel while the handle waits for the host, and memory would grow anyway.
constexpr qint64 kReadBufferSize = 64 * 1024;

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

} // namespace

RClientHandle::RClientHandle(qintptr descriptor, RTaskManager* manager, NetPenLogLimit* debugLimit,
                             int firstFrameTimeoutMs, QObject* parent)
    : QTcpSocket(parent), d(new RClientHandlePrivate(this))
{
    d->manager = manager;
    d->descriptor = descriptor;
    d->firstFrameTimeoutMs = firstFrameTimeoutMs;
    d->errorLimit = new NetPenLogLimit(NetPenLogLimit::kGroupsPerSecond, this);
    connect(d->errorLimit, &NetPenLogLimit::sigLeftOut, this, [this](int groups) {
        NetPenLog::instance()->logError("error device name = %s, error groups left out = %d",
                                        logText(d->id).constData(), groups);
    });
    d->debugLimit = debugLimit;
    d->backlog = std::make_shared<NetPenBacklog>(this, "_q_resumeReading");
    d->replies = new NetPenReplyQueue(this);
    connect(d->replies, &NetPenReplyQueue::sigRoom, this, &RClientHandle::_q_resumeReading);
    setReadBufferSize(kReadBufferSize);
    setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(this, &QTcpSocket::readyRead, this, &RClientHandle::_q_dataRecived);
    connect(this, &QTcpSocket::disconnected, this, &RClientHandle::_q_disconnected);
}

RClientHandle::~RClientHandle()
{
    d->backlog->detach();
    // The socket's own destructor still closes the connection: nothing may react to that.
    blockSignals(true);
}

qintptr RClientHandle::descriptor() const
{
    return d->descriptor;
}

QString RClientHandle::id() const
{
    return d->id;
}

QString RClientHandle::name() const
{
    return d->name;
}

std::shared_ptr<NetPenBacklog> RClientHandle::backlog() const
{
    return d->backlog;
}

void RClientHandle::startServing()
{
    if (d->firstFrameTimeoutMs <= 0 || d->gone || !d->lastFrame.isEmpty())
        return;
    d->firstFrameTimer = new QTimer(this);
    d->firstFrameTimer->setSingleShot(true);
    connect(d->firstFrameTimer, &QTimer::timeout, this, [this] {
        NetPenLog::instance()->logError("no frame within %d ms, closing device name = %s",
                                        d->firstFrameTimeoutMs, logText(d->id).constData());
        abort();
    });
    d->firstFrameTimer->start(d->firstFrameTimeoutMs);
}

void RClientHandle::refuse()
{
    blockSignals(true);
    abort();
    deleteLater();
}

void RClientHandle::_q_dataRecived()
{
    d->receive();
}

void RClientHandle::_q_disconnected()
{
    d->disconnected();
}

void RClientHandle::_q_resumeReading()
{
    d->resume();
}

void RClientHandlePrivate::receive()
{
    // The socket keeps the bytes (no more than its read buffer) until the host catches up.
    if (paused)
        return;
    const qint64 available = q_ptr->bytesAvailable();
    if (available <= 0) {
        NetPenLog::instance()->logError("q_ptr->bytesAvailable() = %d", int(available));
        return;
    }
    buffer.append(q_ptr->readAll());
    previousFrame.clear();
    cutFrames();
}

void RClientHandlePrivate::cutFrames()
{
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
        if (backlog->pauseIfFull() || replies->pauseIfFull()) {
            paused = true;
            break;
        }
        const QByteArray frame = buffer.mid(start, frameSize);
        previousFrame = frame;
        start += frameSize;
        if (firstFrameTimer)
            firstFrameTimer->stop();
        const int index = word(frame, 1);
        backlog->frameHanded();
        decodeFrame(frame);
        emit q_ptr->sigPacketIndex(id, index);
    }
    buffer.remove(0, start);
}

void RClientHandlePrivate::resume()
{
    // Safe to call whenever: a backlog or replies still full pause the cutting again at once. A
    // resume queued before the connection went off line finds nothing to do.
    if (gone)
        return;
    paused = false;
    cutFrames();
    // Each read is an arrival of its own, as if readyRead had come for it.
    while (!paused && q_ptr->bytesAvailable() > 0) {
        buffer.append(q_ptr->readAll());
        previousFrame.clear();
        cutFrames();
    }
    if (!paused && peerClosed)
        goOffLine();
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

void RClientHandlePrivate::decodeFrame(const QByteArray& frame)
{
    // A repeat is the previous frame again, byte for byte.
    if (frame == lastFrame)
        return;
    lastFrame = frame;

    const int index = word(frame, 1);
    const int length = byteAt(frame, 3);
    const int payload = NetPenFrame::kHeaderSize;
    if (index != 0) {
        for (int record = payload; record + NetPenFrame::kRecordSize <= payload + length;
             record += NetPenFrame::kRecordSize) {
            if (byteAt(frame, record) != NetPenFrame::kPointRecord)
                continue;
            emit q_ptr->sigRecvDataCoordinate(id, byteAt(frame, record + 1), word(frame, record + 2),
                                              word(frame, record + 4), word(frame, record + 6));
        }
        return;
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
        id = QString::fromLatin1(NetPenText::hex(rest));
        emit q_ptr->sigRecvDeviceMacAddress(id);
        if (debugLimit->admit())
            qDebug() << "D_MAC" << id;
        replies->add();
        break;
    }
    default:
        break;
    }
}

void RClientHandlePrivate::disconnected()
{
    // Frames the peer sent before it closed still reach the host, after those it has to take;
    // the replies it did not read go, and reading no longer waits for them.
    peerClosed = true;
    replies->close();
    resume();
}

void RClientHandlePrivate::goOffLine()
{
    if (gone)
        return;
    gone = true;
    if (firstFrameTimer)
        firstFrameTimer->stop();
    errorLimit->flush();
    if (debugLimit->admit())
        qDebug() << "server"
                 << "disconnected" << descriptor << NetPenText::printable(id);
    emit q_ptr->sigDeviceOffLine(id);
    if (manager)
        manager->removeTask(q_ptr);
    // Goes when its thread ends.
    q_ptr->deleteLater();
}
