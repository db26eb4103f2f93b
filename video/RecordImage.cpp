#include "RecordImage.h"
#include "VideoEncoder.h"

#include <QDebug>

#include <limits>

VLO_SINGLETON_INSTANTIATE(RecordImage)

namespace {

constexpr int kMaxQueuedPictures = 21;
constexpr int kSoundBlockBytes = 4096;
constexpr int kBusyCode = -1000;

qint16 addRepeat(qint16 repeat)
{
    return repeat < std::numeric_limits<qint16>::max() ? static_cast<qint16>(repeat + 1) : repeat;
}

// The encoder reads 32-bit BGRA rows, which is how these formats lie in memory.
QImage asBgra(const QImage& picture)
{
    switch (picture.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        return picture;
    default:
        return picture.convertToFormat(QImage::Format_RGB32);
    }
}

// Negative codes and 2 mean the picture did not reach the encoder.
bool encodePicture(const QImage& picture)
{
    const QImage bgra = asBgra(picture);
    const int ret = appendImage2(bgra.constBits(), bgra.width(), bgra.height());
    return ret == 0 || ret == 1;
}

} // namespace

RecordImage::RecordImage()
{
    initRecordImage();
}

RecordImage::~RecordImage()
{
    if (m_worker.joinable())
        endRecordVideo();
    else
        clearMakeVideoData();
}

int RecordImage::startRecordVideo(const std::string& path, int width, int height, bool flag, const int& rate)
{
    if (m_worker.joinable())
        return kBusyCode;
    m_startFlag = flag;
    setVideoRate(rate);
    const int ret = startRecord(path.c_str(), width, height);
    if (ret < 0)
        return ret;

    // Sound captured before the start is not part of this recording.
    {
        std::lock_guard<std::mutex> lock(m_soundLock);
        m_sound.clear();
    }
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_wakePending = false;
    }
    m_recording = true;
    m_worker = std::thread(&RecordImage::appendImageAndAudioToVideoProc, this);
    return 0;
}

void RecordImage::addpendVideoImage(QImage* picture)
{
    if (!picture)
        return;
    size_t queued;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        m_frames.push_back(FrameEntry{picture, addRepeat(m_pendingRepeats)});
        m_pendingRepeats = 0;
        queued = m_frames.size();
    }
    qDebug().nospace() << "======================insert image to cache cache size = " << queued;
    wakeWorker();
}

void RecordImage::addImageInsertCount()
{
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        if (m_frames.empty())
            m_pendingRepeats = addRepeat(m_pendingRepeats);
        else
            m_frames.back().repeat = addRepeat(m_frames.back().repeat);
    }
    wakeWorker();
}

bool RecordImage::isAddImageToCache()
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    return m_frames.size() < static_cast<size_t>(kMaxQueuedPictures);
}

void RecordImage::appendVideoAudio(const QByteArray& pcm)
{
    // Sound alone never lets the worker go on: it is written only while the video is ahead.
    std::lock_guard<std::mutex> lock(m_soundLock);
    m_sound.append(pcm);
}

void RecordImage::setVideoCoverImage(const QImage* picture)
{
    std::lock_guard<std::mutex> lock(m_frameLock);
    m_cover.reset(picture ? new QImage(*picture) : nullptr);
}

void RecordImage::endRecordVideo()
{
    if (!m_worker.joinable())
        return;
    m_recording = false;
    wakeWorker();
    m_worker.join();
    endRecord();
    clearMakeVideoData();
    std::lock_guard<std::mutex> lock(m_frameLock);
    m_cover.reset();
}

void RecordImage::clearMakeVideoData()
{
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        for (const FrameEntry& entry : m_frames)
            delete entry.picture;
        m_frames.clear();
        // Repeats asked for at the end of one recording must not lengthen the next one's first
        // picture.
        m_pendingRepeats = 0;
    }
    std::lock_guard<std::mutex> lock(m_soundLock);
    m_sound.clear();
}

void RecordImage::appendImageAndAudioToVideoProc(RecordImage* self)
{
    self->appendImageAndAudioToVideo();
}

// Each pass writes one sound block while the video is ahead, else one video frame. While
// recording, the newest picture stays queued so that repeats can still be added to it; after
// the end the cover picture keeps the video level with the remaining sound, and the worker
// finishes once fewer than one block of sound is left (or nothing at all remains to show).
void RecordImage::appendImageAndAudioToVideo()
{
    bool busy = true;
    for (;;) {
        if (!busy && !m_recording)
            break;
        if (getTimeDifference() > 0) {
            encodeSoundBlock();
            busy = true;
        } else {
            const StepEnd end = encodeVideoStep(busy);
            if (end == StepEnd::NextPass)
                continue;
            if (end == StepEnd::Wait) {
                waitForWork();
                continue;
            }
        }
        std::lock_guard<std::mutex> lock(m_soundLock);
        if (!m_recording && m_sound.size() < kSoundBlockBytes)
            busy = false;
    }
    emit sigRecordFinished();
}

void RecordImage::encodeSoundBlock()
{
    // Silence keeps the sound level with the video when no sound has come.
    char block[kSoundBlockBytes] = {};
    {
        std::lock_guard<std::mutex> lock(m_soundLock);
        m_sound.takeBlock(block, kSoundBlockBytes);
    }
    appendAudio(reinterpret_cast<const unsigned char*>(block));
}

RecordImage::StepEnd RecordImage::encodeVideoStep(bool& busy)
{
    QImage picture;
    bool isCover = false;
    {
        std::lock_guard<std::mutex> lock(m_frameLock);
        const bool recording = m_recording;
        // A picture whose frames are all written gives way once a newer one is queued.
        if (m_frames.size() >= 2 && m_frames.front().repeat == 0) {
            delete m_frames.front().picture;
            m_frames.pop_front();
        }
        if (m_frames.empty()) {
            if (recording)
                return StepEnd::Wait;
            if (!m_cover || m_cover->isNull()) {
                busy = false;
                return StepEnd::Tail;
            }
            picture = *m_cover;
            isCover = true;
        } else {
            FrameEntry& first = m_frames.front();
            if (first.repeat == 0) {
                if (recording)
                    return StepEnd::Wait;
                delete first.picture;
                m_frames.pop_front();
                return StepEnd::NextPass;
            }
            picture = *first.picture;
            if (first.repeat == 1 && (m_frames.size() >= 2 || !recording)) {
                delete first.picture;
                m_frames.pop_front();
            } else {
                --first.repeat;
            }
        }
    }
    const bool encoded = encodePicture(picture);
    // A cover the encoder refuses would never move the video on, and the drain would not end.
    busy = encoded || !isCover;
    return StepEnd::Tail;
}

void RecordImage::wakeWorker()
{
    {
        std::lock_guard<std::mutex> lock(m_wakeLock);
        m_wakePending = true;
    }
    m_wake.notify_one();
}

void RecordImage::waitForWork()
{
    std::unique_lock<std::mutex> lock(m_wakeLock);
    m_wake.wait(lock, [this] { return m_wakePending; });
    m_wakePending = false;
}
