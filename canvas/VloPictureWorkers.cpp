/*
 * Runs picture requests through two queues: one thread reads headers from m_headers, answers
 * measures and pictures already kept, and passes the rest to m_decodes, where one thread per
 * decoder takes them. A job under way has a copy in m_running; copies share `askers`, so requests
 * can join or leave while it is worked on. m_mutex guards the queues and the askers, and is
 * released while files are read. A job in m_headers that loses its last asker is removed at once,
 * while a decode gets a grace first. A file replaced before its decode goes back to m_headers.
 */
#include "VloPictureWorkers.h"

#include "VloDecoderPool.h"
#include "VloKeptPictures.h"
#include "VloPictureDecoder.h"

#include <QImage>
#include <QMetaObject>

#include <algorithm>
#include <utility>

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
        // A new load supersedes the asker's earlier one for the key. Measures are left alone, so
        // several for one key can wait side by side.
        if (!request.measureOnly) {
            dropLocked([&request](const Request& older) {
                return older.asker == request.asker && older.key == request.key && !older.measureOnly;
            });
        }
        // Only the header queue is searched here; a picture already being decoded is found by
        // `sameDecode` once the file's identity is known.
        if (Job* same = request.measureOnly ? nullptr : sameHeader(request)) {
            same->askers->requests.push_back(request);
            return;
        }
        Job job;
        job.request = request;
        job.askers->requests.push_back(request);
        m_headers.push_back(std::move(job));
    }
    m_headerAsked.notify_one();
}

void VloPictureWorkers::drop(const QObject* asker, quint64 key, quint64 serial, bool measures)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    // The serial bound spares requests made after the cancel: with serial 7 given, the asker's
    // load 6 goes and load 8 stays.
    dropLocked([=](const Request& request) {
        return request.asker == asker && request.key == key && request.measureOnly == measures &&
               request.serial <= serial;
    });
}

void VloPictureWorkers::forget(const QObject* asker)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    dropLocked([asker](const Request& request) { return request.asker == asker; });
}

// Called with m_mutex held, as it walks the askers' list and a loader being destroyed must wait in
// `forget` until its answers are queued.
void VloPictureWorkers::post(const Job& job, const Answer& answer)
{
    for (const Request& request : job.askers->requests)
        postTo(request, answer);
}

// `answer` is a copy for this request, stamped with its own key and serial, by which the asker
// recognises answers it no longer awaits. Qt discards the queued call if the asker is destroyed
// first.
void VloPictureWorkers::postTo(const Request& request, Answer answer)
{
    answer.key = request.key;
    answer.serial = request.serial;
    QMetaObject::invokeMethod(
        request.asker, [deliver = request.answer, answer] { deliver(answer); }, Qt::QueuedConnection);
}

template <typename Matches> void VloPictureWorkers::dropLocked(Matches matches)
{
    const Clock::time_point now = Clock::now();
    bool graceBegun = false;
    // Whether the job is left without an asker by this drop.
    const auto left = [&matches](const Job& job) {
        std::vector<Request>& requests = job.askers->requests;
        // A job that had no asker before does not count, so a second drop does not restart its
        // grace.
        const bool asked = !requests.empty();
        requests.erase(std::remove_if(requests.begin(), requests.end(), matches), requests.end());
        return asked && requests.empty();
    };
    // Not looked at yet: an ask that comes later reads its header as soon.
    m_headers.erase(std::remove_if(m_headers.begin(), m_headers.end(), left), m_headers.end());
    const auto graceFor = [&](const Job& job) {
        if (left(job) && job.decoding) {
            job.askers->graceEnd = now + kGrace;
            graceBegun = true;
        }
    };
    std::for_each(m_decodes.begin(), m_decodes.end(), graceFor);
    // One whose header is being read is let go by its thread once read.
    std::for_each(m_running.begin(), m_running.end(), graceFor);
    // The header thread may be waiting without a time limit; woken, it works out when this grace
    // ends.
    if (graceBegun)
        m_headerAsked.notify_one();
}

// Ends decodes whose grace has run out and returns when the next grace ends, or time_point::max()
// when there is none to wait for. Only the header thread calls it, with m_mutex held, so no header
// is half read while it decides.
VloPictureWorkers::Clock::time_point VloPictureWorkers::endGraces()
{
    const Clock::time_point now = Clock::now();
    // An ask made within a grace may take the decode up once its file has been looked at.
    Clock::time_point oldestAsk = Clock::time_point::max();
    for (const Job& job : m_headers)
        oldestAsk = std::min(oldestAsk, job.asked);
    Clock::time_point next = Clock::time_point::max();
    const auto over = [&](const Job& job) {
        if (!job.decoding || wanted(job) || job.askers->dropped.load())
            return false;
        // With a grace ending at 100, a header queued since 90 holds the decode, as it may turn
        // out to be the same picture; if the oldest was asked for at 110, the decode goes.
        const Clock::time_point end = job.askers->graceEnd;
        if (end > now) {
            next = std::min(next, end);
            return false;
        }
        // Else what is still to be looked at is, before this is asked again.
        return oldestAsk > end;
    };
    m_decodes.erase(std::remove_if(m_decodes.begin(), m_decodes.end(), over), m_decodes.end());
    // A running decode belongs to its thread, so it is only flagged here; the callback given to
    // the decoder reads the flag.
    for (const Job& job : m_running) {
        if (over(job))
            job.askers->dropped.store(true);
    }
    return next;
}

VloPictureWorkers::Job* VloPictureWorkers::sameDecode(const Job& job)
{
    // Both the target and the size asked for must agree, since the result is kept under the size
    // asked for: a 4000x3000 picture fitted into 400x400 and into 400x300 has the target 400x300
    // both times. A dropped decode takes no new askers, as it may be cancelled at any moment.
    const auto same = [&job](const Job& other) {
        return other.decoding && other.identity.isValid() && other.identity.key == job.identity.key &&
               other.target == job.target && other.request.size == job.request.size &&
               other.request.mode == job.request.mode && !other.askers->dropped.load();
    };
    const auto running = std::find_if(m_running.begin(), m_running.end(), same);
    if (running != m_running.end())
        return &*running;
    const auto queued = std::find_if(m_decodes.begin(), m_decodes.end(), same);
    return queued != m_decodes.end() ? &*queued : nullptr;
}

VloPictureWorkers::Job* VloPictureWorkers::sameHeader(const Request& request)
{
    const auto same = [&request](const Job& other) {
        return !other.request.measureOnly && other.request.path == request.path &&
               other.request.size == request.size && other.request.mode == request.mode && wanted(other);
    };
    const auto queued = std::find_if(m_headers.begin(), m_headers.end(), same);
    return queued != m_headers.end() ? &*queued : nullptr;
}

void VloPictureWorkers::readHeaders()
{
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            for (;;) {
                const Clock::time_point next = endGraces();
                if (!m_headers.empty())
                    break;
                if (next == Clock::time_point::max())
                    m_headerAsked.wait(lock);
                else
                    m_headerAsked.wait_until(lock, next);
            }
            job = std::move(m_headers.front());
            m_headers.pop_front();
            m_running.push_back(job);
        }
        const Request& request = job.request;
        VloPictureMemory& memory = VloPictureMemory::instance();
        const VloPictureMemory::Identity file = VloPictureMemory::identify(request.path);
        VloPictureMemory::Facts facts = memory.facts(file);
        // A failure remembered is logged once, by whoever is told it first.
        const bool known = !facts.failure.isEmpty();
        // A measure's failure is logged by its asker, which is told why.
        if (!known)
            facts.logged = std::make_shared<std::atomic<bool>>(request.measureOnly);
        bool filesFailure = false;
        if (!facts.size.isValid() && !known) {
            bool byChance = false;
            facts.size = VloPictureDecoder().size(request.path, &facts.failure, &byChance);
            // Remembered only for the file as it was before the read.
            if (VloPictureMemory::identify(request.path).key == file.key) {
                if (facts.size.isValid())
                    memory.rememberSize(file, facts.size);
                else
                    filesFailure = !byChance;
            }
        }
        QImage kept;
        if (!request.measureOnly && facts.size.isValid() && !known)
            kept = VloKeptPictures::instance().find(file.key, request.path, request.size, request.mode);

        std::unique_lock<std::mutex> lock(m_mutex);
        // Found by the shared `askers`: other threads may have added or removed entries since, so
        // a position noted earlier would not do.
        m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                     [&job](const Job& other) { return other.askers == job.askers; }));
        // Under the lock: a loader that forgets its requests gets nothing posted afterwards.
        if (!wanted(job))
            continue;
        // Only a failure told to someone is remembered: one that no one heard of is found, and
        // told, on the next ask.
        if (filesFailure)
            memory.rememberFailure(file, facts.failure, facts.logged);
        Answer answer;
        answer.measureOnly = request.measureOnly;
        answer.path = request.path;
        answer.size = facts.size;
        answer.failure = facts.failure;
        if (request.measureOnly) {
            answer.kind = facts.size.isValid() ? Answer::Measured : Answer::MeasureFailed;
            post(job, answer);
            continue;
        }
        if (facts.size.isValid()) {
            answer.kind = Answer::Measured;
            post(job, answer);
        }
        // Three cases end here without a decode: an unreadable header, a remembered failure and a
        // picture still kept. In the first two `kept` is null, which tells the asker of the
        // failure.
        if (!facts.size.isValid() || known || !kept.isNull()) {
            answer.kind = Answer::Loaded;
            answer.image = kept;
            answer.logged = facts.logged;
            post(job, answer);
            continue;
        }
        // With Qt::KeepAspectRatio, a 4000x3000 picture asked for at 800x800 is decoded at
        // 800x600.
        job.target = request.mode == Qt::IgnoreAspectRatio ? request.size
                                                           : facts.size.scaled(request.size, request.mode);
        job.identity = file;
        job.original = facts.size;
        // Set before the job joins a queue: from there `sameDecode` can find it, and losing its
        // last asker begins a grace.
        job.decoding = true;
        // Asked for by another asker too: its decode answers both.
        if (Job* same = sameDecode(job)) {
            for (const Request& asked : job.askers->requests)
                same->askers->requests.push_back(asked);
            continue;
        }
        // A job sent back by `decodePictures` has had its turn, so it goes ahead of the others.
        if (std::exchange(job.again, false))
            m_decodes.push_front(std::move(job));
        else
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
        const VloPictureDecoder::Result result = VloPictureDecoder().decode(
            request.path, job.target, [askers] { return askers->dropped.load(); }, job.identity.file);
        // An empty size is the request's fault, not the file's.
        const bool filesFailure = result.image.isNull() && !result.cancelled && !result.byChance &&
                                  !result.otherFile && !job.target.isEmpty();
        // Kept before the askers are checked, so a picture finished after they left can still
        // serve the next ask; `keep` ignores the null image of a failure.
        VloKeptPictures::instance().keep(job.identity.key, request.path, request.size, request.mode,
                                         result.image);

        std::unique_lock<std::mutex> lock(m_mutex);
        m_running.erase(std::find_if(m_running.begin(), m_running.end(),
                                     [&job](const Job& other) { return other.askers == job.askers; }));
        // `sameDecode` adds no asker to a job once it is dropped, so a decode cancelled that way
        // leaves no one waiting.
        if (!wanted(job) || result.cancelled)
            continue;
        if (result.otherFile) {
            // Replaced since its header was read: read again, for the file now under the name.
            job.identity = {};
            // As a header job again, it is removed at once if its last asker leaves, and
            // `sameDecode` no longer matches it.
            job.decoding = false;
            job.again = true;
            m_headers.push_front(std::move(job));
            lock.unlock();
            m_headerAsked.notify_one();
            continue;
        }
        Answer answer;
        answer.kind = Answer::Loaded;
        answer.path = request.path;
        answer.image = result.image;
        answer.failure = result.failure;
        // One flag goes to every asker and, when the file is to blame, into the memory, so
        // whichever loader logs first silences the rest.
        if (!result.failure.isEmpty())
            answer.logged = std::make_shared<std::atomic<bool>>(false);
        // Remembered only when told, as a header's failure is.
        if (filesFailure)
            VloPictureMemory::instance().rememberFailure(job.identity, result.failure, answer.logged);
        post(job, answer);
    }
}
