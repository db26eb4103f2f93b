#pragma once

#include <QObject>
#include <QScopedPointer>

class RClientHandle;
class RTaskManagerPrivate;

// Gives every accepted pen connection one of the pool's 60 slots, and the slot's thread. A slot
// is free again as soon as its peer has closed; the connection may still hand its last frames to
// the host on that thread, beside the connection that takes the slot next. The threads run from
// their first connection until the manager goes.
//
// When every slot is taken, a new connection takes the slot of the connection that has waited
// longest for a frame among those that never sent a MAC; that one is closed. Pens that have said
// who they are keep their slots until they close or go silent for the idle bound.
class RTaskManager : public QObject
{
    Q_OBJECT

public:
    explicit RTaskManager(QObject* parent = nullptr);
    // Ends every connection still known and stops the pool.
    ~RTaskManager() override;

    // Moves the handle to the thread of a free slot, or of one given up by an idle connection
    // without a MAC, and starts serving it; false when neither exists. Called on the manager's
    // thread, with the handle still living there.
    bool addTask(RClientHandle* handle);
    // Called on the handle's thread once its peer has closed: its slot is free at once.
    void releaseSlot(RClientHandle* handle);
    // Called on the handle's thread when it goes off line: the manager forgets it, and its slot
    // is free if it was not already. A handle that is not known changes nothing.
    void removeTask(RClientHandle* handle);

    int freeThreadCount() const;
    int usedThreadCount() const;

private:
    QScopedPointer<RTaskManagerPrivate> d;
};
