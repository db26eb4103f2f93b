#pragma once

#include <QObject>

class QSocketNotifier;

// Waits for the teacher's next key press, mouse button press or mouse move anywhere on the
// desktop, reports it once and stops watching; arm() starts the next wait. The input itself is
// only observed, never consumed, so it still reaches its target.
//
// On X11 it listens to XInput 2 raw events on the root window over a connection of its own,
// which sees input to every window, the embedded ones included. Without X11 it filters the
// application's own events instead.
class VloInputWatcher : public QObject
{
    Q_OBJECT

public:
    explicit VloInputWatcher(QObject* parent = nullptr);
    ~VloInputWatcher() override;

    // No-op while already armed.
    void arm();
    bool isArmed() const;

signals:
    void sigInput();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool armX11();
    void disarm();
    void readX11Events();
    void reportInput();

    void* m_display = nullptr; // Xlib Display of our own connection while armed through X11
    QSocketNotifier* m_notifier = nullptr;
    int m_xiOpcode = -1;
    bool m_filtering = false;
};
