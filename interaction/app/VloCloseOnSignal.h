#pragma once

#include <QObject>

class QWidget;
class VloTermNotifier;

// Closes a window when the process receives SIGTERM, just as the classroom program's close of
// that window does; the close runs on the GUI thread.
class VloCloseOnSignal : public QObject
{
    Q_OBJECT
public:
    // One per process. Installed before the window exists, so that a SIGTERM during start-up
    // closes the window as soon as the event loop runs.
    VloCloseOnSignal();

    void setWindow(QWidget* window) { m_window = window; }

private:
    void onSignal();

    QWidget* m_window = nullptr;
    VloTermNotifier* m_notifier = nullptr;
};
