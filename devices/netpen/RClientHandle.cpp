#include "RClientHandle.h"
#include "NetPenFrame.h"
#include "NetPenLog.h"
#include "NetPenText.h"
#include "RClientHandle_p.h"
#include "RTaskManager.h"

#include <QDebug>
#include <QTimer>

namespace {

constexpr int kMacReplyDelayMs = 100;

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

RClientHandle::RClientHandle(qintptr descriptor, RTaskManager* manager, int firstFrameTimeoutMs,
                             QObject* parent)
    : QTcpSocket(parent), d(new RClientHandlePrivate(this))
{
    d->manager = manager;
    d->descriptor = descriptor;
    d->firstFrameTimeoutMs = firstFrameTimeoutMs;
    setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite);
    connect(this, &QTcpSocket::readyRead, this, &RClientHandle::_q_dataRecived);
    connect(this, &QTcpSocket::disconnected, this, &RClientHandle::_q_disconnected);
}

RClientHandle::~RClientHandle()
{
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

void RClientHandlePrivate::receive()
{
    NetPenLog* log = NetPenLog::instance();
    const qint64 available = q_ptr->bytesAvailable();
    if (available <= 0) {
        log->logError("q_ptr->bytesAvailable() = %d", int(available));
        return;
    }
    buffer.append(q_ptr->readAll());

    if (!synchronised) {
        int head = buffer.indexOf(NetPenFrame::kHead);
        const int dropped = head < 0 ? buffer.size() : head;
        if (dropped > 0) {
            buffer.remove(0, dropped);
            log->logError("recv new error device name = %s", logText(id).constData());
            log->logError("recv new  package filter size = %d", dropped);
        }
        // Only a head found makes the buffer begin at a frame again.
        synchronised = head >= 0;
    }

    while (synchronised && buffer.size() >= NetPenFrame::kHeaderSize) {
        const int frameSize = NetPenFrame::kHeaderSize + byteAt(buffer, 3);
        if (buffer.size() < frameSize)
            break;
        const QByteArray frame = buffer.left(frameSize);
        buffer.remove(0, frameSize);
        if (firstFrameTimer)
            firstFrameTimer->stop();
        const int index = word(frame, 1);
        decodeFrame(frame);
        emit q_ptr->sigPacketIndex(id, index);

        const int head = buffer.indexOf(NetPenFrame::kHead);
        const int dropped = head < 0 ? buffer.size() : head;
        if (dropped > 0) {
            log->logError("error device name = %s", logText(id).constData());
            log->logError("error package crt package content = %s", NetPenText::hex(frame).constData());
            log->logError("error package next package content = %s", NetPenText::hex(buffer).constData());
            buffer.remove(0, dropped);
            log->logError("error package filter size = %d", dropped);
            // With the garbage gone the buffer begins at a head again, unless it is empty.
            synchronised = head >= 0;
        }
    }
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
        qDebug() << "STU_NAME" << NetPenText::printable(name);
        emit q_ptr->sigRecvDeviceName(id, name);
        break;
    case NetPenFrame::CommandPage:
        emit q_ptr->sigPageShow(id, byteAt(frame, payload + 2) & 0x3F, byteAt(frame, payload + 1));
        break;
    case NetPenFrame::CommandMac: {
        id = QString::fromLatin1(NetPenText::hex(rest));
        emit q_ptr->sigRecvDeviceMacAddress(id);
        qDebug() << "D_MAC" << id;
        RClientHandle* q = q_ptr;
        QTimer::singleShot(kMacReplyDelayMs, q, [q] { q->write(NetPenFrame::macReply()); });
        break;
    }
    default:
        break;
    }
}

void RClientHandlePrivate::disconnected()
{
    if (gone)
        return;
    gone = true;
    if (firstFrameTimer)
        firstFrameTimer->stop();
    qDebug() << "server"
             << "disconnected" << descriptor << NetPenText::printable(id);
    emit q_ptr->sigDeviceOffLine(id);
    if (manager)
        manager->removeTask(q_ptr);
    // Goes when its thread ends.
    q_ptr->deleteLater();
}
