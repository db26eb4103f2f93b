#pragma once

#include <QObject>
#include <qwindowdefs.h>

class QSocketNotifier;
struct xcb_connection_t;

// Reports the moments a window becomes one of the screen's top-level windows: mapped directly
// below the root (no window manager), or reparented there or out of there (a window manager
// framing a new window, then mapping the frame, which is reported too). It listens on an X
// connection of its own: the root's substructure events it asks for would otherwise reach Qt's
// own handling of the application's windows and screens. Inactive without an X server.
class VloX11TopLevelWatch : public QObject
{
    Q_OBJECT
public:
    explicit VloX11TopLevelWatch(QObject* parent = nullptr);
    ~VloX11TopLevelWatch() override;

    // False when no X connection could be made: nothing is ever reported then.
    bool isActive() const;

signals:
    // `window` was mapped below the root, or reparented into or out of the root.
    void sigTopLevelChanged(WId window);

private:
    void readEvents();

    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    QSocketNotifier* m_notifier = nullptr;
};
