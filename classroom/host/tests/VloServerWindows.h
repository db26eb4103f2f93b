#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// One window as the X server holds it.
struct VloServerWindow
{
    quint32 id = 0;
    // WM_NAME; _NET_WM_PID, 0 without one.
    QByteArray name;
    quint32 pid = 0;
    // Its map state is not "unmapped"; it may still be unviewable under an unmapped ancestor.
    bool mapped = false;
    bool viewable = false;
    // From the root down to its parent.
    QVector<quint32> ancestors;

    bool isBelow(quint32 window) const { return ancestors.contains(window); }
};

// The X server's own list of windows, walked over the whole tree through this process's Qt
// connection: what tests check a program's windows against, whatever the program believes.
class VloServerWindows
{
public:
    // Every window whose _NET_WM_PID is `pid`.
    static QList<VloServerWindow> ofProcess(qint64 pid);
    // Every window whose WM_NAME is `name` (a process in a pid namespace of its own gives its
    // windows pids of that namespace).
    static QList<VloServerWindow> named(const QByteArray& name);
    // The interaction program's window as a look over the screen finds it: the first window up
    // to three levels below the root, depth first in stacking order, titled `title` and made by
    // the process `pid` as the X server records it (VloX11WindowCheck); 0 when none.
    static quint32 childWindow(const QByteArray& title, qint64 pid);
    // Whether `window` was made on this process's X connection.
    static bool isOwn(quint32 window);
    // One line per window: its id, name, map state and whether `container` is an ancestor.
    static QString describe(const QList<VloServerWindow>& windows, quint32 container);
};
