#pragma once

#include <QByteArray>
#include <QString>

class NetPenLogLimit;
class QTimer;
class RClientHandle;
class RTaskManager;

class RClientHandlePrivate
{
public:
    explicit RClientHandlePrivate(RClientHandle* q) : q_ptr(q) {}

    // Cuts every complete frame off the receive buffer and decodes it.
    void receive();
    void decodeFrame(const QByteArray& frame);
    // One group of error lines each, within the connection's limit.
    void logArrivalGarbage(int dropped);
    void logGarbageAfterFrame(const QByteArray& frame, const QByteArray& rest, int dropped);
    void disconnected();

    RClientHandle* const q_ptr;
    RTaskManager* manager = nullptr;
    QString id;
    QString name;
    qintptr descriptor = -1;
    // Bytes not yet cut into frames; never longer than one frame plus one read.
    QByteArray buffer;
    // No garbage has followed a frame since this arrival found a head: the first such garbage
    // is logged with the frames around it, later garbage only with its size.
    bool synchronised = true;
    // The last decoded frame, whole; empty before the first.
    QByteArray lastFrame;
    int firstFrameTimeoutMs = 0;
    QTimer* firstFrameTimer = nullptr;
    NetPenLogLimit* errorLimit = nullptr;
    bool gone = false;
};
