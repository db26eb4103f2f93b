/*
 * Produces a sound track as long as the recording's clock, from the sound input or from silence. A
 * thread puts captured samples into a FIFO, tops it up with zeros where the input falls behind,
 * and takes out whole encoder frames for the muxer. Samples already encoded plus those in the FIFO
 * are the track's length so far, which is compared with the clock. The FIFO and that count have no
 * lock: they belong to the thread, and to stop once it has joined it.
 */
#include "SoundCapture.h"

#include "Mp4Muxer.h"
#include "RecordClock.h"
#include "RecorderLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
}

#include <chrono>
#include <vector>

using namespace MediaFileRecorder;

namespace {
// How long the sound input may lag behind the clock before silence stands in for it.
constexpr int64_t kInputMarginSamples = SoundCapture::kSampleRate / 2;
// The pace of the loop without an input, where no blocking read slows it down.
constexpr auto kSilenceTick = std::chrono::milliseconds(20);
// 50 ms of 16-bit stereo.
constexpr int kFragmentBytes = SoundCapture::kSampleRate / 20 * SoundCapture::kChannels * 2;
} // namespace

// The thread reads the input and uses the FIFO and encoder, so it must have ended before they are
// freed.
SoundCapture::~SoundCapture()
{
    stop();
    closeInput();
    av_audio_fifo_free(m_fifo);
    avcodec_free_context(&m_encoder);
}

int SoundCapture::open(const RecordInfo& info, Mp4Muxer& muxer)
{
    m_muxer = &muxer;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    m_encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_encoder) {
        RecorderLog::write(SDK_LOG_ERROR, "no AAC encoder");
        return MR_ERROR_ENCODER;
    }
    // Floats with one plane per channel, the layout that append and fillSilence write and the FIFO
    // stores.
    m_encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    m_encoder->sample_rate = kSampleRate;
    av_channel_layout_default(&m_encoder->ch_layout, kChannels);
    m_encoder->bit_rate = 128000;
    // One tick per sample, so a frame's time stamp is the number of samples before it.
    m_encoder->time_base = AVRational{1, kSampleRate};
    if (muxer.needsGlobalHeader())
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(m_encoder, codec, nullptr) < 0) {
        RecorderLog::write(SDK_LOG_ERROR, "cannot open the AAC encoder");
        return MR_ERROR_ENCODER;
    }
    m_stream = muxer.addStream(m_encoder);
    // Room for one second to begin with; the FIFO grows when a write needs more.
    m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, kChannels, kSampleRate);
    if (!m_stream || !m_fifo)
        return MR_ERROR_ENCODER;
    // A missing input is no error: m_input stays null and the thread writes silence, so the file
    // has a sound track in either case.
    if (info.record_sound && !openInput())
        RecorderLog::write(SDK_LOG_WARNING, "no sound input: the recording gets a silent sound track");
    return MR_OK;
}

// Asks PulseAudio's default source for 16-bit stereo at the encoder's rate; the server
// converts whatever the source has.
bool SoundCapture::openInput()
{
    const AVInputFormat* pulse = av_find_input_format("pulse");
    if (!pulse)
        return false;
    AVDictionary* options = nullptr;
    av_dict_set_int(&options, "sample_rate", kSampleRate, 0);
    av_dict_set_int(&options, "channels", kChannels, 0);
    // Without a fragment size the server hands over seconds of sound at once.
    av_dict_set_int(&options, "fragment_size", kFragmentBytes, 0);
    const int result = avformat_open_input(&m_input, "default", pulse, &options);
    av_dict_free(&options);
    if (result < 0) {
        RecorderLog::write(SDK_LOG_INFO, "sound input: " + RecorderLog::ffmpegError(result));
        return false;
    }
    const AVCodecParameters* input = m_input->streams[0]->codecpar;
    // The packets are later read directly as interleaved 16-bit samples, so another format, rate
    // or channel count would come out as noise or at the wrong speed.
    if (input->codec_id != AV_CODEC_ID_PCM_S16LE || input->sample_rate != kSampleRate ||
        input->ch_layout.nb_channels != kChannels) {
        closeInput();
        return false;
    }
    RecorderLog::write(SDK_LOG_INFO, "recording the default sound input");
    return true;
}

void SoundCapture::closeInput()
{
    avformat_close_input(&m_input);
}

void SoundCapture::start(const RecordClock& clock)
{
    m_clock = &clock;
    m_stopping = false;
    m_thread = std::thread(&SoundCapture::run, this);
}

void SoundCapture::stop()
{
    if (!m_thread.joinable())
        return;
    {
        // Setting the flag under the mutex keeps it from falling between the thread's check and
        // its wait, where the wake-up would be missed.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_thread.join();
    // With the thread gone and the clock stopped, the track is filled up to the final time, then
    // the rest is encoded including a partial frame, and last the encoder is drained. No margin is
    // left, as no more input will come.
    fillSilence(0);
    encodeAvailable(true);
    m_muxer->encode(m_encoder, nullptr, m_stream);
}

void SoundCapture::run()
{
    AVPacket* packet = av_packet_alloc();
    while (packet && !m_stopping) {
        if (m_input) {
            // Blocks for one fragment of the input (a few tens of milliseconds). The input is
            // read on while paused so that it holds no stale sound at the resume.
            const int result = av_read_frame(m_input, packet);
            if (result == AVERROR(EAGAIN))
                continue;
            if (result < 0) {
                RecorderLog::write(SDK_LOG_WARNING, "sound input ended, going on with silence: " +
                                                        RecorderLog::ffmpegError(result));
                // Sets m_input to null, so the next round takes the silent branch and the track
                // goes on.
                closeInput();
                continue;
            }
            if (m_clock->isRunning())
                append(reinterpret_cast<const int16_t*>(packet->data),
                       packet->size / static_cast<int>(sizeof(int16_t) * kChannels));
            // Releases the packet's data also when a pause meant that it was not used.
            av_packet_unref(packet);
            // Captured sound arrives a little late. Without the margin, silence would take the
            // place of samples still on their way and push them back.
            fillSilence(kInputMarginSamples);
        } else {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Lasts one tick, or less when stop sets the flag.
            m_wake.wait_for(lock, kSilenceTick, [this] { return m_stopping.load(); });
            lock.unlock();
            fillSilence(0);
        }
        encodeAvailable(false);
    }
    av_packet_free(&packet);
}

void SoundCapture::append(const int16_t* interleaved, int samples)
{
    if (samples <= 0)
        return;
    std::vector<float> left(samples), right(samples);
    for (int i = 0; i < samples; ++i) {
        // Scales 16-bit values to the range from -1 to just under 1: 16384 becomes 0.5 and -32768
        // becomes -1. Even positions are the left channel, odd ones the right.
        left[i] = interleaved[2 * i] / 32768.0f;
        right[i] = interleaved[2 * i + 1] / 32768.0f;
    }
    void* planes[kChannels] = {left.data(), right.data()};
    av_audio_fifo_write(m_fifo, planes, samples);
}

void SoundCapture::fillSilence(int64_t marginSamples)
{
    const int64_t target = m_clock->activeMicroseconds() * kSampleRate / 1000000;
    // For example, at 48000 samples per second the clock's 2 s make a target of 96000. With a
    // margin of 24000, 69632 samples encoded and 368 in the FIFO, 96000 - 24000 - 70000 = 2000
    // zeros are added. Zero or less means the track is long enough, and nothing is cut from it.
    const int64_t missing = target - marginSamples - (m_samplesEncoded + av_audio_fifo_size(m_fifo));
    if (missing <= 0)
        return;
    std::vector<float> zeros(static_cast<size_t>(missing), 0.0f);
    // Both channels can share one buffer because the FIFO only reads from it.
    void* planes[kChannels] = {zeros.data(), zeros.data()};
    av_audio_fifo_write(m_fifo, planes, static_cast<int>(missing));
}

void SoundCapture::encodeAvailable(bool flushPartial)
{
    // An encoder that reports 0 sets no frame size of its own, so 1024 samples are used.
    const int frameSize = m_encoder->frame_size > 0 ? m_encoder->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    if (!frame)
        return;
    // While recording, a remainder smaller than a frame waits for more samples; only the final
    // call takes it.
    while (av_audio_fifo_size(m_fifo) >= frameSize || (flushPartial && av_audio_fifo_size(m_fifo) > 0)) {
        // The fields are set anew each round because av_frame_unref resets them. The new buffer
        // leaves the encoder free to keep a reference to the previous one.
        frame->nb_samples = frameSize;
        frame->format = m_encoder->sample_fmt;
        frame->sample_rate = kSampleRate;
        av_channel_layout_copy(&frame->ch_layout, &m_encoder->ch_layout);
        if (av_frame_get_buffer(frame, 0) < 0)
            break;
        // The last frame is padded with silence to the encoder's frame size.
        for (int channel = 0; channel < kChannels; ++channel)
            std::fill_n(reinterpret_cast<float*>(frame->data[channel]), frameSize, 0.0f);
        // Reads what is there, up to a frame: with 300 samples left and a frame of 1024, the other
        // 724 stay zero.
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), frameSize);
        frame->pts = m_samplesEncoded;
        // Counts the whole frame, padding included, even if writing it fails, so later sound keeps
        // its place in time.
        m_samplesEncoded += frameSize;
        if (!m_muxer->encode(m_encoder, frame, m_stream))
            RecorderLog::write(SDK_LOG_WARNING, "a sound frame could not be written");
        av_frame_unref(frame);
    }
    av_frame_free(&frame);
}
