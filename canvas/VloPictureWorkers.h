#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <Qt>

#include <atomic>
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
class VloPictureWorkers
{
public:
    struct Answer
    {
        enum Kind
        {
            Measured,      // the picture's own size, from its header
            MeasureFailed, // a measure whose header could not be read
            Loaded,        // the picture, or a null image when it could not be had
        };
        Kind kind = Loaded;
        quint64 key = 0;
        quint64 serial = 0;
        bool measureOnly = false;
        QString path;
        QSize size;
        QImage image;
        QString failure;
        // The failure was found, and logged, before.
        bool known = false;
    };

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

    // Adds a request behind those asked before. A load drops the asker's older loads of the key;
    // one of a file asked for at the same size and mode, whose answer is still to come, joins
    // that ask and is answered with it: the picture is read and decoded once for all of them.
    void submit(const Request& request);
    // Drops the asker's requests for `key` asked up to `serial`, cancelling a decode that no
    // asker is left for.
    void drop(const QObject* asker, quint64 key, quint64 serial);
    // After this no answer is handed to the asker, which may then be destroyed.
    void forget(const QObject* asker);

private:
    // What the askers of a job share: the job is theirs until the last one drops it, and then
    // its decode is cancelled.
    struct Askers
    {
        std::vector<Request> requests;
        std::atomic<bool> dropped{false};
    };
    // One picture of one file at one size and mode, and everyone who asked for it.
    struct Job
    {
        // The first ask: its path, size and mode are every ask's.
        Request request;
        std::shared_ptr<Askers> askers = std::make_shared<Askers>();
        // The file as it was when its header was read, and the picture's own size.
        QString identity;
        QSize original;
        // The size decoded: the request's, or its picture fitted into it.
        QSize target;
    };

    VloPictureWorkers();

    void readHeaders();
    void decodePictures();
    // Drops the asks that match; a job left without any is taken off its queue or cancelled.
    template <typename Matches> void dropLocked(Matches matches);
    // A decode of the same file at the same size and mode, queued or under way; under the lock.
    Job* sameDecode(const Job& job);
    // A load of the same path at the same size and mode whose answer is still to come, at any
    // stage; under the lock.
    Job* sameLoad(const Request& request);
    // Hands the answer to every asker of the job, each under its own key; under the lock.
    static void post(const Job& job, Answer answer);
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
