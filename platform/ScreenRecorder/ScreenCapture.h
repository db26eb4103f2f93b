#pragma once

#include "MediaFileRecorder.h"

#include <atomic>
#include <cstdint>
#include <thread>

class Mp4Muxer;
class RecordClock;
struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwsContext;

// Grabs the screen area from the X server (FFmpeg's x11grab), scales it to the video size and
// encodes it as H.264 on a thread of its own.
class ScreenCapture
{
public:
    ~ScreenCapture();

    // Opens the screen and the encoder and adds the video stream; answers an MR_RESULT.
    int open(const MediaFileRecorder::RecordInfo& info, Mp4Muxer& muxer);
    // Frames are taken while the clock runs and dropped while it stands.
    void start(const RecordClock& clock);
    // Ends the thread and empties the encoder into the file.
    void stop();

private:
    void run();
    void encodeCaptured(const uint8_t* data, int size);

    AVFormatContext* m_input = nullptr;
    AVCodecContext* m_encoder = nullptr;
    SwsContext* m_scaler = nullptr;
    AVFrame* m_frame = nullptr;
    AVStream* m_stream = nullptr;
    Mp4Muxer* m_muxer = nullptr;
    const RecordClock* m_clock = nullptr;
    int m_sourceFormat = -1;
    int m_sourceWidth = 0;
    int m_sourceHeight = 0;
    int m_frameRate = 0;
    int64_t m_lastPts = -1;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};
