#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

class NetPenBacklog;
class NetPenLogLimit;
class QTimer;
class RClientHandle;
class RTaskManager;

class RClientHandlePrivate
{
public:
    explicit RClientHandlePrivate(RClientHandle* q) : q_ptr(q) {}

    // A new arrival on the socket.
    void receive();
    // Reads what arrived into the buffer and cuts it.
    void takeArrival();
    // Cuts complete frames off the receive buffer and decodes them until it holds no complete
    // frame or the backlog is full.
    void cutFrames();
    // After a pause: the frames buffered meanwhile, then what the socket holds; then the
    // disconnection that waited for them.
    void resume();
    // True when the frame meant something (a point, or a command the pens speak): only such a
    // frame renews the idle bound.
    bool decodeFrame(const QByteArray& frame);
    // A MAC frame after the connection's first, which is ignored.
    bool isLaterMac(const QByteArray& frame) const;
    // The idle bound's timer: closes the connection, or waits for the rest of the bound.
    void checkIdle();
    // Reading stops until resume(); the time until then is not idle.
    void pause();
    void unpause();
    void writeMacReply();
    // The next bytes from the socket: all it has, or, while handing over, no more than was there
    // when the pen connected again.
    QByteArray readSocket();
    bool mayReadSocket() const;
    // Handing over, and everything to hand is handed: the connection closes and goes.
    void finishHandOver();
    // Closes the socket and goes off line, dropping what it has not handed.
    void closeAndGo();
    // Its MAC is a live pen's on another connection, from another address: it closes.
    void refuseClaim(const QString& claimed);
    // One group of error lines each, within the server's limit.
    void logArrivalGarbage(int dropped);
    void logGarbageAfterFrame(const QByteArray& frame, const QByteArray& rest, int dropped);
    void disconnected();
    void goOffLine();
    // Notes, for other threads, what the connection has not handed yet.
    void noteUnhanded();

    RClientHandle* const q_ptr;
    RTaskManager* manager = nullptr;
    QString id;
    QString name;
    qintptr descriptor = -1;
    // Bytes not yet cut into frames; never longer than one frame plus one read.
    QByteArray buffer;
    // The frame cut last in this arrival, empty at an arrival's start: garbage behind it is
    // logged with it.
    QByteArray previousFrame;
    // No garbage has followed a frame since this arrival found a head: the first such garbage
    // is logged with the frames around it, later garbage only with its size.
    bool synchronised = true;
    // The last decoded frame, whole; empty before the first.
    QByteArray lastFrame;
    int idleTimeoutMs = 0;
    QTimer* idleTimer = nullptr;
    // The answer to the first MAC frame, due kMacReplyDelayMs after it.
    QTimer* replyTimer = nullptr;
    // The server's, shared by all its connections: the log's bound is the server's.
    NetPenLogLimit* errorLimit = nullptr;
    // The server's, shared by all its connections.
    NetPenLogLimit* debugLimit = nullptr;
    std::shared_ptr<NetPenBacklog> backlog;
    // The backlog was full: nothing is read until the host has taken enough frames.
    bool paused = false;
    qint64 pausedAt = 0;
    // Its first MAC frame has been taken: later ones are ignored.
    bool named = false;
    // Its pen has connected again: handOverLeft more bytes of the socket's are read, then it goes.
    bool handingOver = false;
    qint64 handOverLeft = 0;
    // The peer has closed while frames were still unread; it goes off line once they are in.
    bool peerClosed = false;
    // Its slot went to a new connection, or it has handed over: what it has not handed is dropped.
    bool dropped = false;
    bool gone = false;
};
