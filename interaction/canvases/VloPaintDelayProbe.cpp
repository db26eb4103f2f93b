#include "VloPaintDelayProbe.h"

#include "VloNotify.h"

#include <QEvent>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>

VloPaintDelayProbe* VloPaintDelayProbe::s_instance = nullptr;

namespace {

constexpr int kWriteIntervalMs = 1000;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::unique_ptr<VloPaintDelayProbe> VloPaintDelayProbe::fromEnvironment()
{
    const QString file = qEnvironmentVariable(kVariable);
    if (file.isEmpty() || s_instance)
        return nullptr;
    return std::make_unique<VloPaintDelayProbe>(file);
}

VloPaintDelayProbe::VloPaintDelayProbe(const QString& file) : m_file(file), m_bins(kBins + 1, 0)
{
    m_inFrame.reserve(1024);
    s_instance = this;
    AddNotify(NOTIFY_TYPE_MASS_DATA, &VloPaintDelayProbe::onSample, this);
    m_writer = new QTimer(this);
    m_writer->setInterval(kWriteIntervalMs);
    connect(m_writer, &QTimer::timeout, this, &VloPaintDelayProbe::writeFile);
    m_writer->start();
}

VloPaintDelayProbe::~VloPaintDelayProbe()
{
    DeleteNotify(&VloPaintDelayProbe::onSample, this);
    s_instance = nullptr;
    writeFile();
}

void VloPaintDelayProbe::watch(QWidget* window)
{
    window->installEventFilter(this);
}

void VloPaintDelayProbe::onSample(int node, void*, void* user)
{
    auto* self = static_cast<VloPaintDelayProbe*>(user);
    const qint64 now = nowNs();
    ++self->m_arrived;
    if (node < 0 || node >= kNodes)
        return;
    std::lock_guard<std::mutex> lock(self->m_arrivalsLock);
    self->m_arrivals[node].push_back(now);
}

void VloPaintDelayProbe::sampleTaken(int node, qint64 layerKey)
{
    if (node < 0 || node >= kNodes)
        return;
    qint64 arrival = 0;
    {
        std::lock_guard<std::mutex> lock(m_arrivalsLock);
        if (m_arrivals[node].empty())
            return;
        arrival = m_arrivals[node].front();
        m_arrivals[node].pop_front();
    }
    ++m_taken;
    const qint64 now = nowNs();
    m_worstTakeNs = std::max(m_worstTakeNs, now - arrival);
    // A canvas's first sample only shows its layer's key (the first point of a stroke draws
    // nothing).
    const bool drew = m_layerKeys[node] != 0 && layerKey != m_layerKeys[node];
    m_layerKeys[node] = layerKey;
    if (!drew)
        return;
    ++m_drew;
    auto& waiting = m_waiting[node];
    while (!waiting.empty() && now - waiting.front().second > kUnpaintedAfterNs) {
        waiting.pop_front();
        ++m_unpainted;
    }
    waiting.emplace_back(arrival, now);
}

void VloPaintDelayProbe::canvasPainted(int node)
{
    if (node < 0 || node >= kNodes)
        return;
    // A canvas partly in view is painted for its visible part only: what it drew a while ago
    // elsewhere was never shown, and this paint does not show it either.
    const qint64 now = nowNs();
    for (const auto& sample : m_waiting[node]) {
        if (now - sample.second > kUnpaintedAfterNs)
            ++m_unpainted;
        else
            m_inFrame.push_back(sample.first);
    }
    m_waiting[node].clear();
}

bool VloPaintDelayProbe::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest || m_repainting)
        return false;
    // The repaint runs inside this delivery, the backing store's flush to the screen included:
    // deliver it here to know when it ends.
    m_repainting = true;
    const qint64 start = nowNs();
    watched->event(event);
    m_repainting = false;
    const qint64 end = nowNs();
    if (!m_inFrame.empty())
        m_worstRepaintNs = std::max(m_worstRepaintNs, end - start);
    frameDone(end);
    return true;
}

void VloPaintDelayProbe::frameDone(qint64 now)
{
    for (const qint64 arrival : m_inFrame) {
        const qint64 delay = now - arrival;
        m_worstNs = std::max(m_worstNs, delay);
        ++m_bins[std::clamp<qint64>(delay / kBinNs, 0, kBins)];
        ++m_painted;
    }
    m_inFrame.clear();
}

void VloPaintDelayProbe::writeFile()
{
    QByteArray text;
    auto line = [&text](const char* key, qint64 value) {
        text += key;
        text += ' ';
        text += QByteArray::number(value);
        text += '\n';
    };
    line("arrived", m_arrived);
    line("taken", m_taken);
    line("drew", m_drew);
    line("painted", m_painted);
    line("unpainted", m_unpainted);
    line("worst_us", m_worstNs / 1000);
    line("worst_take_us", m_worstTakeNs / 1000);
    line("worst_repaint_us", m_worstRepaintNs / 1000);
    line("bin_us", kBinNs / 1000);
    for (int i = 0; i <= kBins; ++i) {
        if (m_bins[i] != 0)
            text += "bin " + QByteArray::number(i) + ' ' + QByteArray::number(m_bins[i]) + '\n';
    }
    // Written beside it and renamed over it, so a reader never sees half a file; not synced to
    // disk, which could hold the GUI thread for as long as the disk is busy.
    const QByteArray path = QFile::encodeName(m_file);
    const QByteArray part = path + ".part";
    QFile file(QFile::decodeName(part));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return;
    file.close();
    std::rename(part.constData(), path.constData());
}
