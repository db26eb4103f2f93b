#pragma once

#include <QObject>
#include <QScopedPointer>

class RClientHandle;
class RTaskManagerPrivate;

// Gives every accepted pen connection a thread of the pool. A thread that served a pen is
// asked to quit when the pen goes and becomes free again only once it has finished, so a new
// pen never lands on a thread that is still ending.
class RTaskManager : public QObject
{
    Q_OBJECT

public:
    explicit RTaskManager(QObject* parent = nullptr);
    // Ends every connection still served and stops the pool.
    ~RTaskManager() override;

    // Moves the handle to a free pool thread and starts it; false when all threads are taken.
    // Called on the manager's thread, with the handle still living there.
    bool addTask(RClientHandle* handle);
    // Called on the handle's thread when its pen has gone: the thread quits after the current
    // slot. A handle that is not served (never added, or removed already) changes nothing.
    void removeTask(RClientHandle* handle);

    int freeThreadCount() const;
    int usedThreadCount() const;

private:
    void threadFinished(int index);

    QScopedPointer<RTaskManagerPrivate> d;
};
