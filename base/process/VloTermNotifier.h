#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM (a session that logs out, a service manager) into `sigTerminate` on the thread
// that made this object, so that the program can end as it ends normally. The signal handler
// only writes a byte to a pipe; the notifier reads it once the event loop runs. One per process;
// SIGTERM's default action is back once it is gone.
class VloTermNotifier : public QObject
{
    Q_OBJECT
public:
    explicit VloTermNotifier(QObject* parent = nullptr);
    ~VloTermNotifier() override;

    // Readable once SIGTERM has come and the notifier has not reported it yet; -1 without a
    // notifier. For a wait on the notifier's thread, where no event loop reports it meanwhile:
    // the wait may act on it at once; it stays unread, for the notifier to report as well.
    static int pendingDescriptor();

signals:
    void sigTerminate();

private:
    void onReadable();

    QSocketNotifier* m_notifier = nullptr;
};
