#pragma once

#include <QDeadlineTimer>
#include <QObject>

class QWidget;
class VloTermNotifier;

// Closes a window when the process receives SIGTERM, just as the classroom program's close of
// that window does. Those that must finish something first are told and get until the end's
// bound: the window closes when they report done, or when the bound has passed, whatever they
// do. The close runs on the GUI thread, which serves events meanwhile.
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
    // Closes the window now; once only.
    void closeWindow();

signals:
    // SIGTERM came: whatever must be done before the window closes is done by `deadline`, and
    // then closeWindow() is called.
    void sigTerminating(const QDeadlineTimer& deadline);

private:
    void onSignal();

    QWidget* m_window = nullptr;
    VloTermNotifier* m_notifier = nullptr;
    bool m_closed = false;
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
};
