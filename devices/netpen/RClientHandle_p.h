#pragma once

#include <QByteArray>
#include <QString>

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
    void disconnected();

    RClientHandle* const q_ptr;
    RTaskManager* manager = nullptr;
    QString id;
    QString name;
    qintptr descriptor = -1;
    // Bytes not yet cut into frames; never longer than one frame plus one read.
    QByteArray buffer;
    // The buffer is taken to begin at a frame head.
    bool synchronised = true;
    // The last decoded frame, whole; empty before the first.
    QByteArray lastFrame;
    int firstFrameTimeoutMs = 0;
    QTimer* firstFrameTimer = nullptr;
    bool gone = false;
};
