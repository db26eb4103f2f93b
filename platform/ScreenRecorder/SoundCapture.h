#pragma once

#include "MediaFileRecorder.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class Mp4Muxer;
class RecordClock;
struct AVAudioFifo;
struct AVCodecContext;
struct AVFormatContext;
struct AVStream;

// Records the default sound input (PulseAudio through FFmpeg) and encodes it as AAC on a thread
// of its own. Without a sound input, or after it fails, the track goes on as silence, so every
// recording has sound of the same length as its picture.
class SoundCapture
{
public:
    static constexpr int kSampleRate = 48000;
    static constexpr int kChannels = 2;

    ~SoundCapture();

    // Opens the encoder and adds the sound stream, and the sound input when wanted; answers an
    // MR_RESULT (a missing input is no error).
    int open(const MediaFileRecorder::RecordInfo& info, Mp4Muxer& muxer);
    void start(const RecordClock& clock);
    // Ends the thread, fills the track up to the recording's length and empties the encoder.
    void stop();

private:
    bool openInput();
    void closeInput();
    void run();
    void append(const int16_t* interleaved, int samples);
    // Silence for the time the input did not cover, beyond a margin left for its latency.
    void fillSilence(int64_t marginSamples);
    void encodeAvailable(bool flushPartial);

    AVFormatContext* m_input = nullptr;
    AVCodecContext* m_encoder = nullptr;
    AVAudioFifo* m_fifo = nullptr;
    AVStream* m_stream = nullptr;
    Mp4Muxer* m_muxer = nullptr;
    const RecordClock* m_clock = nullptr;
    int64_t m_samplesEncoded = 0;
    std::atomic<bool> m_stopping{false};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::thread m_thread;
};
