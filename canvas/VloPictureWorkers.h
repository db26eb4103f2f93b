#pragma once

#include <QSize>
#include <QString>
#include <Qt>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class VloPictureLoader;

// The threads that read pictures for every loader of the process (VloPictureLoader), in the
// order asked. One thread reads headers: a picture's own size (remembered, VloPictureMemory)
// and whether it is already known to fail; it never waits for a decoder, so sizes come while
// pictures decode; a picture kept from an earlier decode of the unchanged file
// (VloKeptPictures) is answered from there. Pictures are decoded by as many threads as the
// program's decoder pool has decoders (VloDecoderPool::shared()), each taking the oldest picture
// waiting: a picture that runs to a decoder's limit holds only its own thread and decoder.
// Answers reach a loader through queued calls on its thread, and never after it has forgotten
// its requests.
class VloPictureWorkers
{
public:
    struct Request
    {
        VloPictureLoader* loader = nullptr;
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

    // Adds a request behind those asked before. A load drops the loader's older loads of the key.
    void submit(const Request& request);
    // Drops the loader's requests for `key`, cancelling a decode under way.
    void drop(const VloPictureLoader* loader, quint64 key);
    // After this no answer is handed to the loader, which may then be destroyed.
    void forget(const VloPictureLoader* loader);

private:
    struct Job
    {
        Request request;
        std::shared_ptr<std::atomic<bool>> dropped = std::make_shared<std::atomic<bool>>(false);
        // The file as it was when its header was read.
        QString identity;
        // The size decoded: the request's, or its picture fitted into it.
        QSize target;
    };

    VloPictureWorkers();

    void readHeaders();
    void decodePictures();
    void dropLocked(const VloPictureLoader* loader, quint64 key, bool loadsOnly);
    // Whether the job may still be answered; under the lock.
    static bool wanted(const Job& job) { return !job.dropped->load(); }

    std::mutex m_mutex;
    std::condition_variable m_headerAsked;
    std::condition_variable m_decodeAsked;
    std::deque<Job> m_headers;
    std::deque<Job> m_decodes;
    // Jobs under way on some thread.
    std::vector<Job> m_running;
    std::vector<std::thread> m_threads;
};
