#include "VloPictureLoader.h"

#include "VloLog.h"
#include "VloPictureDecoder.h"

#include <QFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace VloPictureLoaderDetail {

struct Job
{
    VloPictureLoader* loader = nullptr;
    quint64 key = 0;
    quint64 serial = 0;
    QString path;
    QSize size;
    Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
    std::shared_ptr<std::atomic<bool>> cancelled = std::make_shared<std::atomic<bool>>(false);

    bool isFor(const VloPictureLoader* owner, quint64 item) const { return loader == owner && key == item; }
};

// The one thread that decodes for every loader of the process. It lives while some loader does.
class Worker
{
public:
    static std::shared_ptr<Worker> acquire()
    {
        static std::mutex guard;
        static std::weak_ptr<Worker> shared;
        const std::lock_guard<std::mutex> lock(guard);
        std::shared_ptr<Worker> worker = shared.lock();
        if (!worker) {
            worker = std::make_shared<Worker>();
            shared = worker;
        }
        return worker;
    }

    Worker() : m_thread([this] { run(); }) {}

    // The last loader has gone. The picture being decoded is cancelled, which ends its decoder
    // at the decoder's next look (every 50 ms at most), so this join is short.
    ~Worker()
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
            if (m_running)
                m_running->store(true);
        }
        m_wake.notify_one();
        m_thread.join();
    }

    void submit(Job job)
    {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            dropLocked(job.loader, job.key);
            m_queue.push_back(std::move(job));
        }
        m_wake.notify_one();
    }

    void drop(const VloPictureLoader* loader, quint64 key)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        dropLocked(loader, key);
    }

    // After this no result is handed to the loader, which may then be destroyed.
    void forget(const VloPictureLoader* loader)
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            it = it->loader == loader ? m_queue.erase(it) : it + 1;
        }
        if (m_running && m_runningLoader == loader)
            m_running->store(true);
    }

    static void setDecoder(const VloPictureLoader::Decode& decode, const VloPictureLoader::Measure& measure)
    {
        const std::lock_guard<std::mutex> lock(decoderMutex());
        decoderSlot() = decode;
        measureSlot() = measure;
    }

private:
    static std::mutex& decoderMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static VloPictureLoader::Decode& decoderSlot()
    {
        static VloPictureLoader::Decode decode;
        return decode;
    }
    static VloPictureLoader::Measure& measureSlot()
    {
        static VloPictureLoader::Measure measure;
        return measure;
    }

    void dropLocked(const VloPictureLoader* loader, quint64 key)
    {
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            it = it->isFor(loader, key) ? m_queue.erase(it) : it + 1;
        }
        if (m_running && m_runningLoader == loader && m_runningKey == key)
            m_running->store(true);
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
                if (m_stop)
                    return;
                job = std::move(m_queue.front());
                m_queue.pop_front();
                m_running = job.cancelled;
                m_runningLoader = job.loader;
                m_runningKey = job.key;
            }
            QString failure;
            const QImage image = decode(job, &failure);
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_running.reset();
            m_runningLoader = nullptr;
            // Under the lock: a loader that forgets its jobs gets nothing posted afterwards.
            if (job.cancelled->load())
                continue;
            VloPictureLoader* loader = job.loader;
            QMetaObject::invokeMethod(
                loader,
                [loader, key = job.key, serial = job.serial, path = job.path, image, failure] {
                    loader->deliver(key, serial, path, image, failure);
                },
                Qt::QueuedConnection);
        }
    }

    QImage decode(const Job& job, QString* failure)
    {
        VloPictureLoader::Decode decode;
        VloPictureLoader::Measure measure;
        {
            const std::lock_guard<std::mutex> lock(decoderMutex());
            decode = decoderSlot();
            measure = measureSlot();
        }
        if (!decode) {
            decode = [](const QString& path, const QSize& size, const std::function<bool()>& cancelled,
                        QString* why) {
                const VloPictureDecoder::Result result = VloPictureDecoder().decode(path, size, cancelled);
                *why = result.failure;
                return result.image;
            };
        }
        if (!measure)
            measure = [](const QString& path, QString* why) { return VloPictureDecoder().size(path, why); };
        const QSize original = measure(job.path, failure);
        if (!original.isValid())
            return QImage();
        {
            // Under the lock: a loader that forgets its jobs gets nothing posted afterwards.
            const std::lock_guard<std::mutex> lock(m_mutex);
            VloPictureLoader* loader = job.loader;
            if (!job.cancelled->load())
                QMetaObject::invokeMethod(
                    loader, [loader, key = job.key, original] { emit loader->sigMeasured(key, original); },
                    Qt::QueuedConnection);
        }
        const QSize size = job.mode == Qt::IgnoreAspectRatio ? job.size : original.scaled(job.size, job.mode);
        const auto cancelled = job.cancelled;
        return decode(
            job.path, size, [cancelled] { return cancelled->load(); }, failure);
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_queue;
    // The cancel flag of the job being decoded, and whose it is.
    std::shared_ptr<std::atomic<bool>> m_running;
    const VloPictureLoader* m_runningLoader = nullptr;
    quint64 m_runningKey = 0;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace VloPictureLoaderDetail

using VloPictureLoaderDetail::Job;
using VloPictureLoaderDetail::Worker;

VloPictureLoader::VloPictureLoader(QObject* parent) : QObject(parent), m_worker(Worker::acquire()) {}

VloPictureLoader::~VloPictureLoader()
{
    m_worker->forget(this);
}

void VloPictureLoader::setDecoder(const Decode& decode, const Measure& measure)
{
    Worker::setDecoder(decode, measure);
}

void VloPictureLoader::load(quint64 key, const QString& path, const QSize& size, Qt::AspectRatioMode mode)
{
    const quint64 serial = ++m_serial;
    m_latest.insert(key, serial);
    if (m_wanted.isEmpty())
        QMetaObject::invokeMethod(this, &VloPictureLoader::submitWanted, Qt::QueuedConnection);
    m_wanted.insert(key, Wanted{path, size, mode, serial});
}

void VloPictureLoader::measure(quint64 key, const QString& path)
{
    QString why;
    const QSize original = VloPictureDecoder().size(path, &why);
    if (original.isValid())
        QMetaObject::invokeMethod(
            this, [this, key, original] { emit sigMeasured(key, original); }, Qt::QueuedConnection);
    else
        QMetaObject::invokeMethod(
            this, [this, key, why] { emit sigMeasureFailed(key, why); }, Qt::QueuedConnection);
}

void VloPictureLoader::cancel(quint64 key)
{
    m_latest.remove(key);
    m_wanted.remove(key);
    m_worker->drop(this, key);
}

void VloPictureLoader::submitWanted()
{
    for (auto it = m_wanted.cbegin(); it != m_wanted.cend(); ++it) {
        Job job;
        job.loader = this;
        job.key = it.key();
        job.serial = it->serial;
        job.path = it->path;
        job.size = it->size;
        job.mode = it->mode;
        m_worker->submit(std::move(job));
    }
    m_wanted.clear();
}

void VloPictureLoader::deliver(quint64 key, quint64 serial, const QString& path, const QImage& image,
                               const QString& failure)
{
    const auto latest = m_latest.constFind(key);
    if (latest == m_latest.cend() || *latest != serial)
        return;
    m_latest.erase(latest);
    if (image.isNull())
        VloLog::instance()->logError("picture %s %s", QFile::encodeName(path).constData(),
                                     qPrintable(failure));
    emit sigLoaded(key, image);
}
