#include "VloPictureWorkers.h"

#include "VloDecoderPool.h"
#include "VloKeptPictures.h"
#include "VloPictureDecoder.h"
#include "VloPictureMemory.h"

#include <QImage>
#include <QMetaObject>

#include <algorithm>

VloPictureWorkers& VloPictureWorkers::instance()
{
    static VloPictureWorkers* workers = new VloPictureWorkers;
    return *workers;
}

VloPictureWorkers::VloPictureWorkers()
{
    m_threads.emplace_back([this] { readHeaders(); });
    // One thread for each decoder: a thread never waits for a decoder another one holds.
    for (int i = 0; i < VloDecoderPool::shared().size(); ++i)
        m_threads.emplace_back([this] { decodePictures(); });
    for (std::thread& thread : m_threads)
        thread.detach();
}

void VloPictureWorkers::submit(const Request& request)
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (!request.measureOnly) {
            dropLocked([&request](const Request& older) {
                return older.asker == request.asker && older.key == request.key && !older.measureOnly;
            });
        }
        if (Job* same = request.measureOnly ? nullptr : sameLoad(request)) {
            same->askers->requests.push_back(request);
            // Its header is read: what it told the others is told this one now.
            if (!same->identity.isEmpty()) {
                Answer answer;
                answer.kind = Answer::Measured;
                answer.path = request.path;
                answer.size = same->original;
                postTo(request, answer);
            }
            return;
        }
        Job job;
        job.request = request;
        job.askers->requests.push_back(request);
        m_headers.push_back(std::move(job));
    }
    m_headerAsked.notify_one();
}

void VloPictureWorkers::drop(const QObject* asker, quint64 key, quint64 serial)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    dropLocked([=](const Request& request) {
        return request.asker == asker && request.key == key && request.serial <= serial;
    });
}

void VloPictureWorkers::forget(const QObject* asker)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    dropLocked([asker](const Request& request) { return request.asker == asker; });
}

void VloPictureWorkers::post(const Job& job, Answer answer)
{
    for (const Request& request : job.askers->requests) {
        postTo(request, answer);
        // A failure is logged by the first asker only: it is one failure of one file.
        answer.known = answer.known || !answer.failure.isEmpty();
    }
}

void VloPictureWorkers::postTo(const Request& request, Answer answer)
{
    answer.key = request.key;
    answer.serial = request.serial;
    QMetaObject::invokeMethod(
        request.asker, [deliver = request.answer, answer] { deliver(answer); }, Qt::QueuedConnection);
}

template <typename Matches> void VloPictureWorkers::dropLocked(Matches matches)
{
    const auto unwanted = [&matches](const Job& job) {
        std::vector<Request>& requests = job.askers->requests;
        requests.erase(std::remove_if(requests.begin(), requests.end(), matches), requests.end());
        return requests.empty();
    };
    for (std::deque<Job>* queue : {&m_headers, &m_decodes})
        queue->erase(std::remove_if(queue->begin(), queue->end(), unwanted), queue->end());
    for (const Job& job : m_running) {
        if (unwanted(job))
            job.askers->dropped.store(true);
    }
}

VloPictureWorkers::Job* VloPictureWorkers::sameDecode(const Job& job)
{
    const auto same = [&job](const Job& other) {
        return !other.identity.isEmpty() && other.identity == job.identity && other.target == job.target &&
               other.request.size == job.request.size && other.request.mode == job.request.mode &&
               wanted(other);
    };
    const auto running = std::find_if(m_running.begin(), m_running.end(), same);
    if (running != m_running.end())
        return &*running;
    const auto queued = std::find_if(m_decodes.begin(), m_decodes.end(), same);
    return queued != m_decodes.end() ? &*queued : nullptr;
}

VloPictureWorkers::Job* VloPictureWorkers::sameLoad(const Request& request)
{
    const auto same = [&request](const Job& other) {
        return !other.request.measureOnly && other.request.path == request.path &&
               other.request.size == request.size && other.request.mode == request.mode && wanted(other);
    };
    for (std::deque<Job>* queue : {&m_headers, &m_decodes}) {
        const auto queued = std::find_if(queue->begin(), queue->end(), same);
        if (queued != queue->end())
            return &*queued;
    }
    // A job under way is there from the moment its header is read until it is answered.
    const auto running = std::find_if(m_running.begin(), m_running.end(), same);
    return running != m_running.end() ? &*running : nullptr;
}

void VloPictureWorkers::readHeaders()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_headerAsked.wait(lock, [this] { return !m_headers.empty(); });
            job = std::move(m_headers.front());
            m_headers.pop_front();
            m_running.push_back(job);
        }
        const Request& request = job.request;
        VloPictureMemory& memory = VloPictureMemory::instance();
        const VloPictureMemory::Identity file = VloPictureMemory::identify(request.path);
        VloPictureMemory::Facts facts = memory.facts(file);
        // A failure found now is logged by the loader; one remembered was logged when found.
        const bool known = !facts.failure.isEmpty();
        if (!facts.size.isValid() && !known) {
            bool byChance = false;
            facts.size = VloPictureDecoder().size(request.path, &facts.failure, &byChance);
            // Remembered only for the file as it was before the read.
            if (VloPictureMemory::identify(request.path).key == file.key) {
                if (facts.size.isValid())
                    memory.rememberSize(file, facts.size);
                else if (!byChance)
                    memory.rememberFailure(file, facts.failure);
            }
        }
        QImage kept;
        if (!request.measureOnly && facts.size.isValid() && !known)
            kept = VloKeptPictures::instance().find(file.key, request.path, request.size, request.mode);

        const std::lock_guard<std::mutex> lock(m_mutex);
        m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                     [&job](const Job& other) { return other.askers == job.askers; }));
        // Under the lock: a loader that forgets its requests gets nothing posted afterwards.
        if (!wanted(job))
            continue;
        Answer answer;
        answer.measureOnly = request.measureOnly;
        answer.path = request.path;
        answer.size = facts.size;
        answer.failure = facts.failure;
        answer.known = known;
        if (request.measureOnly) {
            answer.kind = facts.size.isValid() ? Answer::Measured : Answer::MeasureFailed;
            post(job, answer);
            continue;
        }
        if (facts.size.isValid()) {
            answer.kind = Answer::Measured;
            post(job, answer);
        }
        if (!facts.size.isValid() || known || !kept.isNull()) {
            answer.kind = Answer::Loaded;
            answer.image = kept;
            post(job, answer);
            continue;
        }
        job.target = request.mode == Qt::IgnoreAspectRatio ? request.size
                                                           : facts.size.scaled(request.size, request.mode);
        job.identity = file.key;
        job.original = facts.size;
        // Asked for by another asker too: its decode answers both.
        if (Job* same = sameDecode(job)) {
            for (const Request& asked : job.askers->requests)
                same->askers->requests.push_back(asked);
            continue;
        }
        m_decodes.push_back(std::move(job));
        m_decodeAsked.notify_one();
    }
}

void VloPictureWorkers::decodePictures()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_decodeAsked.wait(lock, [this] { return !m_decodes.empty(); });
            job = std::move(m_decodes.front());
            m_decodes.pop_front();
            m_running.push_back(job);
        }
        const Request& request = job.request;
        const auto askers = job.askers;
        const VloPictureDecoder::Result result =
            VloPictureDecoder().decode(request.path, job.target, [askers] { return askers->dropped.load(); });
        // An empty size is the request's fault, not the file's.
        if (result.image.isNull() && !result.cancelled && !result.byChance && !job.target.isEmpty())
            VloPictureMemory::instance().rememberFailure({job.identity}, result.failure);
        VloKeptPictures::instance().keep(job.identity, request.path, request.size, request.mode,
                                         result.image);

        const std::lock_guard<std::mutex> lock(m_mutex);
        m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                     [&job](const Job& other) { return other.askers == job.askers; }));
        if (!wanted(job) || result.cancelled)
            continue;
        Answer answer;
        answer.kind = Answer::Loaded;
        answer.path = request.path;
        answer.image = result.image;
        answer.failure = result.failure;
        post(job, answer);
    }
}
