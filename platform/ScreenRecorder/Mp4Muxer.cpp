/*
 * Turns encoder output into one MP4 file. The calls have a fixed order: create allocates the
 * container, addStream describes each encoder, open writes the header, encode delivers packets and
 * finish writes the trailer. The container context is shared by the encoding threads, so writing
 * packets and finishing take the mutex. A context still present at destruction means the file was
 * not finished, and it is then discarded.
 */
#include "Mp4Muxer.h"

#include "RecorderLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <cstdio>

using MediaFileRecorder::SDK_LOG_ERROR;

Mp4Muxer::~Mp4Muxer()
{
    discard();
}

bool Mp4Muxer::create(const std::string& path)
{
    m_path = path;
    const int result = avformat_alloc_output_context2(&m_context, nullptr, "mp4", path.c_str());
    if (result < 0 || !m_context) {
        RecorderLog::write(SDK_LOG_ERROR, "no MP4 output: " + RecorderLog::ffmpegError(result));
        return false;
    }
    return true;
}

bool Mp4Muxer::needsGlobalHeader() const
{
    return m_context->oformat->flags & AVFMT_GLOBALHEADER;
}

AVStream* Mp4Muxer::addStream(const AVCodecContext* encoder)
{
    AVStream* stream = avformat_new_stream(m_context, nullptr);
    if (!stream)
        return nullptr;
    // Copies the settings the encoder has after opening, including any header data it produced, so
    // the encoder must be open by now.
    if (avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
        return nullptr;
    stream->time_base = encoder->time_base;
    return stream;
}

bool Mp4Muxer::open()
{
    int result = avio_open(&m_context->pb, m_path.c_str(), AVIO_FLAG_WRITE);
    if (result < 0) {
        RecorderLog::write(SDK_LOG_ERROR, "cannot write " + m_path + ": " + RecorderLog::ffmpegError(result));
        return false;
    }
    m_fileOpen = true;
    result = avformat_write_header(m_context, nullptr);
    if (result < 0) {
        RecorderLog::write(SDK_LOG_ERROR, "cannot start " + m_path + ": " + RecorderLog::ffmpegError(result));
        // The file already exists on disk here, so discard closes and removes it as well as
        // freeing the context.
        discard();
        return false;
    }
    return true;
}

bool Mp4Muxer::encode(AVCodecContext* encoder, const AVFrame* frame, AVStream* stream)
{
    // One frame may yield no packet or several, hence the loop below. After a null frame the loop
    // runs until AVERROR_EOF.
    int result = avcodec_send_frame(encoder, frame);
    if (result < 0)
        return false;
    AVPacket* packet = av_packet_alloc();
    bool ok = packet != nullptr;
    while (ok) {
        result = avcodec_receive_packet(encoder, packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            break;
        if (result < 0) {
            ok = false;
            break;
        }
        // Writing the header may change the stream's time base. With an encoder at 1/30 and a
        // stream at 1/15360, time stamp 3 becomes 1536.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        // Held for one write at a time, so the two threads can encode in parallel. The write takes
        // over the packet's data and leaves it blank for the next round.
        std::lock_guard<std::mutex> lock(m_mutex);
        ok = av_interleaved_write_frame(m_context, packet) >= 0;
    }
    av_packet_free(&packet);
    return ok;
}

bool Mp4Muxer::finish()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    const int result = av_write_trailer(m_context);
    if (result < 0)
        RecorderLog::write(SDK_LOG_ERROR,
                           "cannot complete " + m_path + ": " + RecorderLog::ffmpegError(result));
    avio_closep(&m_context->pb);
    m_fileOpen = false;
    avformat_free_context(m_context);
    // With no context left, the destructor's discard returns at once and the finished file stays.
    m_context = nullptr;
    return result >= 0;
}

// A file that was never completed is no recording: it goes.
void Mp4Muxer::discard()
{
    if (!m_context)
        return;
    if (m_fileOpen) {
        avio_closep(&m_context->pb);
        std::remove(m_path.c_str());
        m_fileOpen = false;
    }
    avformat_free_context(m_context);
    m_context = nullptr;
}
