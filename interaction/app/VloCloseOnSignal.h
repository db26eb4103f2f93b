#pragma once

#include <QObject>

class QSocketNotifier;
class QWidget;

// Closes a window when the process receives SIGTERM, just as the classroom program's close of
// that window does. The signal handler only writes a byte to a pipe; the close runs on the GUI
// thread when the pipe becomes readable.
class VloCloseOnSignal : public QObject
{
    Q_OBJECT
public:
    // One per process. Installed before the window exists, so that a SIGTERM during start-up
    // closes the window as soon as the event loop runs.
    VloCloseOnSignal();
    ~VloCloseOnSignal() override;

    void setWindow(QWidget* window) { m_window = window; }

private:
    void onSignal();

    QWidget* m_window = nullptr;
    QSocketNotifier* m_notifier = nullptr;
};
