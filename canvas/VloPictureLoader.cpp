#include "VloPictureLoader.h"

#include "VloLog.h"
#include "VloPictureWorkers.h"

#include <QFile>

#include <algorithm>
#include <utility>
#include <vector>

VloPictureLoader::VloPictureLoader(QObject* parent) : QObject(parent) {}

VloPictureLoader::~VloPictureLoader()
{
    VloPictureWorkers::instance().forget(this);
}

void VloPictureLoader::load(quint64 key, const QString& path, const QSize& size, Qt::AspectRatioMode mode)
{
    const quint64 serial = ++m_serial;
    m_latest.insert(key, serial);
    schedulePass();
    m_wanted.insert(key, Wanted{path, size, mode, serial});
}

void VloPictureLoader::schedulePass()
{
    if (std::exchange(m_passScheduled, true))
        return;
    QMetaObject::invokeMethod(this, &VloPictureLoader::submitWanted, Qt::QueuedConnection);
}

namespace {

// A request of `loader`, answered through `take` on its thread.
template <typename Take> VloPictureWorkers::Request requestOf(QObject* loader, Take take)
{
    VloPictureWorkers::Request request;
    request.asker = loader;
    request.answer = take;
    return request;
}

} // namespace

void VloPictureLoader::measure(quint64 key, const QString& path)
{
    VloPictureWorkers::Request request =
        requestOf(this, [this](const VloPictureAnswer& answer) { take(answer); });
    request.key = key;
    request.serial = ++m_serial;
    request.path = path;
    request.measureOnly = true;
    m_measures.insert(request.serial, key);
    VloPictureWorkers::instance().submit(request);
}

void VloPictureLoader::cancelMeasure(quint64 key)
{
    for (auto it = m_measures.begin(); it != m_measures.end();) {
        if (*it == key)
            it = m_measures.erase(it);
        else
            ++it;
    }
    VloPictureWorkers::instance().drop(this, key, m_serial, true);
}

void VloPictureLoader::cancel(quint64 key)
{
    m_latest.remove(key);
    m_wanted.remove(key);
    // Dropped after the pass's loads, a pass later: another loader that asks for the same
    // picture meanwhile (a copy of the page being left) joins its decode before it is left.
    m_dropped.insert(key, m_serial);
    schedulePass();
}

void VloPictureLoader::submitWanted()
{
    m_passScheduled = false;
    std::vector<VloPictureWorkers::Request> requests;
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        VloPictureWorkers::Request request =
            requestOf(this, [this](const VloPictureAnswer& answer) { take(answer); });
        request.key = it.key();
        request.serial = it->serial;
        request.path = it->path;
        request.size = it->size;
        request.mode = it->mode;
        requests.push_back(request);
    }
    m_wanted.clear();
    std::sort(requests.begin(), requests.end(),
              [](const VloPictureWorkers::Request& a, const VloPictureWorkers::Request& b) {
                  return a.serial < b.serial;
              });
    for (const VloPictureWorkers::Request& request : requests)
        VloPictureWorkers::instance().submit(request);
    if (m_dropped.isEmpty())
        return;
    // Handed on a pass later still: a loader whose pass was queued in the turn this one was (a
    // copy of the page being left, asking for the same pictures) has asked by then, whatever the
    // order of the two passes, and its asks take up the decodes these leave.
    QMetaObject::invokeMethod(
        this,
        [this, dropped = std::exchange(m_dropped, {})] {
            for (auto it = dropped.cbegin(); it != dropped.cend(); ++it)
                VloPictureWorkers::instance().drop(this, it.key(), *it, false);
        },
        Qt::QueuedConnection);
}

void VloPictureLoader::take(const VloPictureAnswer& answer)
{
    switch (answer.kind) {
    case VloPictureAnswer::Measured:
        takeMeasured(answer.key, answer.serial, answer.measureOnly, answer.size);
        break;
    case VloPictureAnswer::MeasureFailed:
        takeMeasureFailure(answer.key, answer.serial, answer.failure);
        break;
    case VloPictureAnswer::Loaded:
        takeLoaded(answer);
        break;
    }
}

void VloPictureLoader::takeMeasured(quint64 key, quint64 serial, bool measureOnly, const QSize& original)
{
    if (measureOnly) {
        if (m_measures.remove(serial))
            emit sigMeasured(key, original);
    } else if (m_latest.value(key) == serial) {
        emit sigSized(key, original);
    }
}

void VloPictureLoader::takeMeasureFailure(quint64 key, quint64 serial, const QString& why)
{
    if (m_measures.remove(serial))
        emit sigMeasureFailed(key, why);
}

void VloPictureLoader::takeLoaded(const VloPictureAnswer& answer)
{
    const auto latest = m_latest.constFind(answer.key);
    if (latest == m_latest.cend() || *latest != answer.serial)
        return;
    m_latest.erase(latest);
    // Logged by the first asker still waiting for it: one that cancelled meanwhile leaves it to
    // the others, and to those who ask again for the file as it is.
    if (answer.image.isNull() && answer.logged && !answer.logged->exchange(true))
        VloLog::instance()->logError("picture %s %s", QFile::encodeName(answer.path).constData(),
                                     qPrintable(answer.failure));
    emit sigLoaded(answer.key, answer.image);
}
