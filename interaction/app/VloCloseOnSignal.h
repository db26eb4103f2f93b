#pragma once

#include <QObject>

class QWidget;
class VloTermNotifier;

// Closes a window when the process receives SIGTERM, just as the classroom program's close of
// that window does, after telling those that must act before an end that does not wait; the
// close runs on the GUI thread.
class VloCloseOnSignal : public QObject
{
    Q_OBJECT
public:
    // The program ends within about this after SIGTERM, whatever the disk does.
    static constexpr int kEndWaitMs = 1500;

    // One per process. Installed before the window exists, so that a SIGTERM during start-up
    // closes the window as soon as the event loop runs.
    VloCloseOnSignal();

    void setWindow(QWidget* window) { m_window = window; }

signals:
    // SIGTERM came; the window closes right after.
    void sigTerminating();

private:
    void onSignal();

    QWidget* m_window = nullptr;
    VloTermNotifier* m_notifier = nullptr;
    bool m_terminated = false;
};
