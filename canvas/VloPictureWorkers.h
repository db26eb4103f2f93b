#pragma once

#include "VloPictureAnswer.h"
#include "VloPictureMemory.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <Qt>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QObject;

// The threads that read pictures for every asker of the process (the picture loaders), in the
// order asked. One thread reads headers: a picture's own size (remembered, VloPictureMemory)
// and whether it is already known to fail; it never waits for a decoder, so sizes come while
// pictures decode; a picture kept from an earlier decode of the unchanged file
// (VloKeptPictures) is answered from there. Pictures are decoded by as many threads as the
// program's decoder pool has decoders (VloDecoderPool::shared()), each taking the oldest picture
// waiting: a picture that runs to a decoder's limit holds only its own thread and decoder.
// Answers reach an asker through queued calls on its thread, and never after it has forgotten
// its requests.
//
// A picture is matched by its file's identity (VloPictureMemory::Identity), never by its path
// alone: an ask joins a decode only once its own file has been looked at, and a decode whose
// file was replaced after its header was read reads the header again. A decode whose last asker
// leaves goes on for a grace (kGrace, and until every ask made within it has been looked at), in
// which an ask of the same file at the same size and mode takes it up again: the same ask made
// again, or another asker's that comes a pass of the event loop later, finds the decode going.
class VloPictureWorkers
{
public:
    using Answer = VloPictureAnswer;

    struct Request
    {
        // Answers are queued calls on the asker's thread, dropped once it is destroyed.
        QObject* asker = nullptr;
        std::function<void(const Answer&)> answer;
        quint64 key = 0;
        quint64 serial = 0;
        QString path;
        // Only the size is asked for; nothing is decoded.
        bool measureOnly = false;
        QSize size;
        Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio;
    };

    // Lives as long as the program: a thread may still be reading when it ends.
    static VloPictureWorkers& instance();

    // How long a decode no asker is left for goes on, for an ask that takes it up again.
    static constexpr std::chrono::milliseconds kGrace{50};

    // Adds a request behind those asked before. A load drops the asker's older loads of the key;
    // one of the same file at the same size and mode, whose answer is still to come, joins that
    // ask and is answered with it: the picture is read and decoded once for all of them.
    void submit(const Request& request);
    // Drops the asker's loads (or measures) for `key` asked up to `serial`; a decode that no
    // asker is left for is cancelled once its grace is over.
    void drop(const QObject* asker, quint64 key, quint64 serial, bool measures);
    // After this no answer is handed to the asker, which may then be destroyed.
    void forget(const QObject* asker);

private:
    using Clock = std::chrono::steady_clock;

    // What the askers of a job share: the job is theirs until the last one drops it, and then
    // its decode is cancelled once its grace is over.
    struct Askers
    {
        std::vector<Request> requests;
        std::atomic<bool> dropped{false};
        // When the last asker left, plus the grace; under the lock.
        Clock::time_point graceEnd;
    };
    // One picture of one file at one size and mode, and everyone who asked for it.
    struct Job
    {
        // The first ask: its path, size and mode are every ask's.
        Request request;
        std::shared_ptr<Askers> askers = std::make_shared<Askers>();
        // When it was put to have its header read.
        Clock::time_point asked = Clock::now();
        // The file as it was when its header was read, and the picture's own size.
        VloPictureMemory::Identity identity;
        QSize original;
        // The size decoded: the request's, or its picture fitted into it.
        QSize target;
        // Past its header: queued for a decoder or decoding.
        bool decoding = false;
        // Its header read again, its file having been replaced: decoded before those asked later.
        bool again = false;
    };

    VloPictureWorkers();

    void readHeaders();
    void decodePictures();
    // Drops the asks that match; a job left without any is taken off the header queue, or its
    // grace begins.
    template <typename Matches> void dropLocked(Matches matches);
    // Ends the graces that are over and whose asks have all been looked at: those jobs are
    // taken off the decode queue or cancelled. When the next one is over; under the lock.
    Clock::time_point endGraces();
    // A decode of the same file at the same size and mode, queued or under way, asked for or in
    // its grace; under the lock.
    Job* sameDecode(const Job& job);
    // A load of the same path at the same size and mode waiting for its header to be read: its
    // file is looked at for both; under the lock.
    Job* sameHeader(const Request& request);
    // Hands the answer to every asker of the job, each under its own key; under the lock.
    static void post(const Job& job, const Answer& answer);
    static void postTo(const Request& request, Answer answer);
    // Whether the job may still be answered; under the lock.
    static bool wanted(const Job& job) { return !job.askers->requests.empty(); }

    std::mutex m_mutex;
    std::condition_variable m_headerAsked;
    std::condition_variable m_decodeAsked;
    std::deque<Job> m_headers;
    std::deque<Job> m_decodes;
    // Jobs under way on some thread.
    std::vector<Job> m_running;
    std::vector<std::thread> m_threads;
};
