#pragma once

// Watches, from any thread, the signals of frames that the server's connections emit and those that
// the server passes on to its host, through Qt's signal spy callbacks: what a connection has
// emitted and the server has not passed on yet waits in the host's event queue. Those are every pen
// signal but going off line, the signals that the server's queue counts. Also tells the
// connections alive: those that have emitted a pen signal and not yet gone off line. One tally at
// a time in a process.
class NetPenSignalTally
{
public:
    NetPenSignalTally();
    ~NetPenSignalTally();
    NetPenSignalTally(const NetPenSignalTally&) = delete;
    NetPenSignalTally& operator=(const NetPenSignalTally&) = delete;

    // Signals of frames emitted by connections and not passed on by the server, now and at most so
    // far.
    int waiting() const;
    int peakWaiting() const;
    // Connections that have emitted and not gone off line, now and at most so far.
    int alive() const;
    int peakAlive() const;
};
