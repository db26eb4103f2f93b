#pragma once

#include <QObject>
#include <qwindowdefs.h>

#include <memory>

class QSocketNotifier;
class VloX11WindowCheck;
struct xcb_connection_t;

// Reports the interaction program's window (titled `title`, made by the process given to
// start()) once it is one of the screen's top-level windows: created below the root, or
// reparented there, mapped or not; the program keeps its window unmapped until it is embedded.
// A window whose title or process claim is set after its creation is checked again when they
// change. Only the window an event names is looked at, never the windows below it, and its
// requests are answered while the event loop runs: however many windows other programs make,
// the GUI thread never waits for the server. It listens on an X connection of its own: the
// root's substructure events it asks for would otherwise reach Qt's own handling of the
// application's windows and screens. Inactive without an X server.
class VloX11TopLevelWatch : public QObject
{
    Q_OBJECT
public:
    // Listens from now on: made before the program starts, it misses none of its windows.
    explicit VloX11TopLevelWatch(const QString& title, QObject* parent = nullptr);
    ~VloX11TopLevelWatch() override;

    // False when no X connection could be made: nothing is ever reported then.
    bool isActive() const;
    // Looks at the windows that came since the watch was made, and at those to come, for the
    // window of the process `pid`.
    void start(qint64 pid);

signals:
    // The program's window came; nothing is reported after it.
    void sigWindowFound(WId window);

private:
    void readEvents();
    // Sends the check of the window a root event names, if it names one.
    void look(const void* event);
    void check(quint32 window, bool watchProperties);

    QByteArray m_title;
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint32 m_netWmName = 0;
    quint32 m_netWmPid = 0;
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<VloX11WindowCheck> m_check;
    bool m_found = false;
};
