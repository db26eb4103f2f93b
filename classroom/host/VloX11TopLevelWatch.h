#pragma once

#include <QObject>
#include <qwindowdefs.h>

#include <memory>

class QSocketNotifier;
class VloX11WindowCheck;
struct xcb_connection_t;

// Reports the interaction program's window (titled `title`, made by the process `pid`) when it
// becomes one of the screen's top-level windows: mapped directly below the root (no window
// manager), or reparented out of there (a window manager framing it). Only the window an event
// names is looked at, never the windows below it, and its requests are answered while the
// event loop runs: however many windows other programs map, the GUI thread never waits for the
// server. It listens on an X connection of its own: the root's substructure events it asks for
// would otherwise reach Qt's own handling of the application's windows and screens. Inactive
// without an X server.
class VloX11TopLevelWatch : public QObject
{
    Q_OBJECT
public:
    VloX11TopLevelWatch(const QString& title, qint64 pid, QObject* parent = nullptr);
    ~VloX11TopLevelWatch() override;

    // False when no X connection could be made: nothing is ever reported then.
    bool isActive() const;

signals:
    // The program's window came; nothing is reported after it.
    void sigWindowFound(WId window);

private:
    void readEvents();
    // Sends the check of the window a root event names, if it names one.
    void look(const void* event);

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<VloX11WindowCheck> m_check;
    bool m_found = false;
};
