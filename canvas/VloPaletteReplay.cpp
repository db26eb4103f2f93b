/*
 * Plays recorded items back from a worker thread, one step at a time. `run` walks the list and
 * passes each signal through `handOver`, which queues it to this object's thread and blocks until
 * it is told or m_bExit is set; `finish` then joins the thread. m_bExit and `done` are set under
 * m_mutex so that no wake-up is lost. m_generation is touched only on this object's thread, so
 * `start` and `stop` must be called there.
 */
#include "VloPaletteReplay.h"

#include "PaletteLineItem.h"

#include <chrono>
#include <memory>

namespace {

constexpr float kPlayDefaultWidth = 1.2f;

} // namespace

VloPaletteReplay::VloPaletteReplay(QObject* parent) : QObject(parent) {}

VloPaletteReplay::~VloPaletteReplay()
{
    stop();
}

void VloPaletteReplay::start(const QVector<ItemPointer>& items, int from)
{
    if (m_thread.joinable()) {
        return;
    }
    // `run` leaves m_bExit set when it ends, so it is cleared before the new thread can look at
    // it.
    m_bExit = false;
    ++m_generation;
    m_cursor = from;
    m_thread = std::thread(&VloPaletteReplay::run, this, m_generation, items, from);
}

std::optional<int> VloPaletteReplay::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bExit = true;
    }
    m_wake.notify_all();
    if (!m_thread.joinable()) {
        return std::nullopt;
    }
    // The thread may have been waiting in `handOver` for this thread's event loop; m_bExit has
    // released it, so the join does not deadlock.
    m_thread.join();
    ++m_generation; // steps still queued for this thread are dropped
    return m_cursor.load();
}

void VloPaletteReplay::handOver(int generation, std::function<void()> step)
{
    // Shared with the queued step, which may run after a stop has ended this wait and its stack
    // frame.
    auto done = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        this,
        [this, generation, step = std::move(step), done] {
            if (generation == m_generation && !m_bExit) {
                step();
            }
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                *done = true;
            }
            m_wake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return *done || m_bExit; });
}

void VloPaletteReplay::sleepInterruptible(int64_t milliseconds)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bExit.load(); });
}

void VloPaletteReplay::run(int generation, QVector<ItemPointer> items, int from)
{
    for (int i = from; i < items.size() && !m_bExit; ++i) {
        if (const auto* stroke = dynamic_cast<const PaletteLineItem*>(items[i].data())) {
            replayStroke(generation, *stroke);
        } else {
            handOver(generation, [this] { emit sigImage(); });
        }
        m_cursor = i + 1;
        if (!m_bExit) {
            handOver(generation, [this, i] { emit sigItemDone(i + 1); });
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bExit = true;
    }
    // The copy of the list goes back to this object's thread: an item that left the canvas
    // meanwhile may hold a pixmap, which only the GUI thread may release.
    QMetaObject::invokeMethod(
        this, [this, generation, items = std::move(items)] { finish(generation); }, Qt::QueuedConnection);
}

void VloPaletteReplay::replayStroke(int generation, const PaletteLineItem& stroke)
{
    const auto* pen = dynamic_cast<const PalettePenItem*>(&stroke);
    const short type = pen ? 1 : 2;
    const QPointF begin = stroke.m_point;
    const QColor color = pen ? pen->m_color : QColor();
    handOver(generation,
             [this, begin, color, type] { emit sigStrokeBegin(begin, kPlayDefaultWidth, type, color); });
    const auto& times = stroke.m_times;
    int64_t t0 = times.isEmpty() ? 0 : times.first();
    for (int j = 0; j < stroke.m_points.size() && !m_bExit; ++j) {
        const float width = j < stroke.m_widths.size() ? float(stroke.m_widths[j]) : kPlayDefaultWidth;
        if (j < times.size()) {
            // t0 is the latest time reached, so a time that runs backwards adds no pause: times
            // 100, 130, 125, 180 pause for 0, 30, 0 and 50 ms.
            const int64_t pause = int64_t(times[j]) - t0;
            if (pause > 0) {
                sleepInterruptible(pause);
                t0 = times[j];
            }
        }
        // A stop ends the pause early; the point that was due is then not told.
        if (m_bExit) {
            break;
        }
        const QPointF point = stroke.m_points[j];
        handOver(generation, [this, point, width, type] { emit sigStrokePoint(point, width, type); });
    }
}

void VloPaletteReplay::finish(int generation)
{
    // `stop` has already joined this thread and raised m_generation.
    if (generation != m_generation) {
        return;
    }
    if (m_thread.joinable()) {
        m_thread.join();
    }
    // Told after the join, so a slot may call `start` again at once.
    emit sigFinished(m_cursor);
}
