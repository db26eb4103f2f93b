#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class QTimer;
class QWidget;

// Measures, on request, how long a pen sample takes from its arrival from the receiver driver to
// the end of the window repaint that shows it on its canvas. Off unless the environment variable
// VLO_PAINT_PROBE names a file; then it keeps counts and a histogram of the delays and rewrites
// that file once a second and when it ends:
//
//   arrived <n>    samples the driver delivered to the program
//   taken <n>      of these, samples a canvas took on the GUI thread
//   drew <n>       of these, samples that drew on their canvas's stroke layer
//   painted <n>    of these, samples whose canvas was repainted afterwards
//   unpainted <n>  of these, samples whose canvas was not repainted within a second (not in view)
//   worst_us <n>   the longest delay to the repaint
//   worst_take_us <n>     the longest delay from arrival to a canvas's taking the sample
//   worst_repaint_us <n>  the longest window repaint that showed samples
//   bin_us <n>     the histogram's bin width
//   bin <i> <n>    n delays in [i * bin_us, (i + 1) * bin_us); the last bin holds the longer ones
//
// Made before the controller registers with the driver, so each arrival is noted before the
// controller queues the sample for the GUI thread. Samples of one pen keep their order on the way.
class VloPaintDelayProbe : public QObject
{
public:
    static constexpr const char* kVariable = "VLO_PAINT_PROBE";
    static constexpr int kNodes = 60;
    static constexpr qint64 kBinNs = 100000;
    static constexpr int kBins = 10000;
    // A sample that drew waits this long for its canvas's repaint before it counts as not in view
    // (or drawn on the hidden part of a canvas partly in view).
    static constexpr qint64 kUnpaintedAfterNs = 1000000000;

    // The probe the environment asks for, or null; at most one lives at a time.
    static std::unique_ptr<VloPaintDelayProbe> fromEnvironment();
    // The living probe, or null: the one check the measured code makes.
    static VloPaintDelayProbe* instance() { return s_instance; }

    explicit VloPaintDelayProbe(const QString& file);
    ~VloPaintDelayProbe() override;

    // Times the repaints of `window`, the top-level widget that holds the canvases.
    void watch(QWidget* window);
    // On the GUI thread, right after canvas `node` took its next sample; `layerKey` is the cache
    // key of its stroke layer, which changes when the sample drew.
    void sampleTaken(int node, qint64 layerKey);
    // On the GUI thread, from canvas `node`'s paint.
    void canvasPainted(int node);
    void writeFile();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static void onSample(int node, void* data, void* user);
    void frameDone(qint64 now);

    static VloPaintDelayProbe* s_instance;

    const QString m_file;
    QTimer* m_writer = nullptr;
    std::atomic<qint64> m_arrived{0};
    std::mutex m_arrivalsLock;
    std::array<std::deque<qint64>, kNodes> m_arrivals;

    // GUI thread only.
    bool m_repainting = false;
    qint64 m_taken = 0;
    qint64 m_drew = 0;
    qint64 m_painted = 0;
    qint64 m_unpainted = 0;
    qint64 m_worstNs = 0;
    qint64 m_worstTakeNs = 0;
    qint64 m_worstRepaintNs = 0;
    std::array<qint64, kNodes> m_layerKeys{};
    // Per canvas: (arrival, taken) of the samples that drew and wait for the canvas's repaint.
    std::array<std::deque<std::pair<qint64, qint64>>, kNodes> m_waiting;
    // Arrivals of the samples whose canvas the repaint under way painted.
    std::vector<qint64> m_inFrame;
    std::vector<qint64> m_bins;
};
