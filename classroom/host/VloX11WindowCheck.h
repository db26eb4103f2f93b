#pragma once

#include <QByteArray>

#include <deque>

struct xcb_connection_t;

// Decides whether windows are the interaction program's: titled `title` (_NET_WM_NAME, else
// WM_NAME), claiming the process `pid` (_NET_WM_PID, which the program sets on its own window
// only) and made by that process. Any program can make that claim: the process is the one the X
// server itself records for the window's client (the X-Resource extension). Where the server
// lacks the extension, the claim alone decides (logged once).
//
// The requests for a window are sent at once and their replies collected later, in order, so
// that many windows cost the round trips of one, and a caller on the GUI thread never has to wait
// for them (poll()).
class VloX11WindowCheck
{
public:
    // Asks the server for the atoms and the extension: a few round trips, once per check.
    VloX11WindowCheck(xcb_connection_t* connection, const QByteArray& title, quint32 pid);

    // Sends the requests about `window`; its answer comes from poll().
    void send(quint32 window);
    // Collects the replies that have come, without waiting; the first window found to be the
    // child's, 0 when none was. Windows still waiting for their replies stay pending; the next
    // call goes on after the window found.
    quint32 poll();

private:
    struct Pending
    {
        quint32 window = 0;
        unsigned int sequences[4] = {};
        int count = 0;
        int collected = 0;
        quint32 claimedPid = 0;
        quint32 ownerPid = 0;
        QByteArray netNameValue;
        QByteArray nameValue;
    };
    // Collects the next replies of `pending`; false when one has not come yet.
    bool collect(Pending& pending) const;
    bool matches(const Pending& pending) const;

    xcb_connection_t* m_connection;
    QByteArray m_title;
    quint32 m_pid;
    quint32 m_netWmName = 0;
    quint32 m_utf8 = 0;
    quint32 m_netWmPid = 0;
    bool m_serverKnowsOwners = false;
    std::deque<Pending> m_pending;
};
