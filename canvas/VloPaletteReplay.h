#pragma once

#include "PaletteLineBase.h"

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QSharedPointer>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class PaletteLineItem;

// The replay of a page's items on a thread of its own, keeping the pauses between their recorded
// times. The thread works on its own copy of the list and touches nothing else: each step is
// handed to this object's thread and told there by a signal while the replay's thread waits, so
// a stop interrupts both a pause and a hand-over. Points are in device units, as items keep them.
class VloPaletteReplay : public QObject
{
    Q_OBJECT
public:
    using ItemPointer = QSharedPointer<PaletteLineBase>;

    explicit VloPaletteReplay(QObject* parent = nullptr);
    ~VloPaletteReplay() override;

    // Replays the items from `from` on; ignored while a replay's thread is still to be released.
    void start(const QVector<ItemPointer>& items, int from);
    // Stops a replay and waits for its thread; returns promptly, also within a long pause. The
    // position the replay reached, or nothing when no thread was there to stop; steps it had
    // handed over and not yet told are dropped.
    std::optional<int> stop();
    bool isRunning() const { return m_thread.joinable(); }

signals:
    // type 1 a pen stroke (with its colour), 2 an eraser stroke.
    void sigStrokeBegin(QPointF point, float width, short type, QColor color);
    void sigStrokePoint(QPointF point, float width, short type);
    void sigImage();
    // The items before `position` are replayed.
    void sigItemDone(int position);
    // The replay ran to its end on its own; its thread is released.
    void sigFinished(int position);

private:
    void run(int generation, QVector<ItemPointer> items, int from);
    void replayStroke(int generation, const PaletteLineItem& stroke);
    void handOver(int generation, std::function<void()> step);
    void sleepInterruptible(int64_t milliseconds);
    void finish(int generation);

    std::thread m_thread;
    std::atomic<bool> m_bExit{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::atomic<int> m_cursor{0}; // the next item the thread would replay
    int m_generation = 0;         // steps of an earlier replay are dropped
};
