#pragma once

#include "Singleton.h"
#include "SoundBuffer.h"
#include "VloVideoGlobal.h"

#include <QByteArray>
#include <QImage>
#include <QObject>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// The process-wide video writer: callers queue pictures and interleaved 16-bit stereo PCM at
// 44100 Hz while a recording runs; a worker thread of its own encodes them, interleaved by
// stream time, into one file. One recording at a time.
class VLOVIDEO_EXPORT RecordImage : public QObject, public Singleton<RecordImage>
{
    Q_OBJECT
    friend class Singleton<RecordImage>;

public:
    // Opens the file and starts the worker; width and height are the size of every picture that
    // follows. Returns 0 or the encoder's negative start code unchanged (the writer stays idle);
    // -1000 while another recording has not been ended.
    int startRecordVideo(const std::string& path, int width, int height, bool flag, const int& rate);
    // Queues a picture, which the writer owns from now on; it becomes one video frame plus one
    // for each repeat added before or after it.
    void addpendVideoImage(QImage* picture);
    // One more frame of the newest queued picture, or of the next one when none is queued.
    void addImageInsertCount();
    // Whether the queue has room: callers queue a picture only then, so at most 21 wait.
    bool isAddImageToCache();
    void appendVideoAudio(const QByteArray& pcm);
    // Shown once the pictures have run out after the end, to keep the video as long as the sound.
    void setVideoCoverImage(const QImage* picture);
    // Ends a running recording and returns once the file is complete. It waits for the worker
    // without running an event loop, so no caller can be deleted underneath it.
    void endRecordVideo();
    // Drops every queued picture and all sound.
    void clearMakeVideoData();

signals:
    // Emitted on the worker thread when it has written everything; queued to receivers.
    void sigRecordFinished();

protected:
    RecordImage();
    ~RecordImage() override;

private:
    struct FrameEntry
    {
        QImage* picture;
        qint16 repeat;
    };
    // What a video step of the worker leaves to do next.
    enum class StepEnd
    {
        Tail,     // check whether the drain is over
        NextPass, // start the next pass at once
        Wait      // nothing to encode until a picture, a repeat or the end arrives
    };

    static void appendImageAndAudioToVideoProc(RecordImage* self);
    void appendImageAndAudioToVideo();
    void encodeSoundBlock();
    StepEnd encodeVideoStep(bool& busy);
    void wakeWorker();
    void waitForWork();

    std::mutex m_frameLock;
    std::deque<FrameEntry> m_frames;
    qint16 m_pendingRepeats = 0;
    std::unique_ptr<QImage> m_cover;

    std::mutex m_soundLock;
    SoundBuffer m_sound;

    std::atomic<bool> m_recording{false};
    bool m_startFlag = false;
    std::thread m_worker;

    std::mutex m_wakeLock;
    std::condition_variable m_wake;
    bool m_wakePending = false;
};

VLO_SINGLETON_EXTERN(RecordImage)
