/*
 * Reads raw pictures of a screen area, converts them to the video's size and pixel format, and
 * sends them through an H.264 encoder to the muxer. Opening prepares the grabber, encoder, stream,
 * scaler and one reusable frame; start then launches a thread that loops over grabbed packets.
 * Each picture is placed by the shared recording clock, which also decides whether it is kept. The
 * encoder belongs to that thread until stop has joined it, and is then drained by the caller of
 * stop.
 */
#include "ScreenCapture.h"

#include "Mp4Muxer.h"
#include "RecordClock.h"
#include "RecorderLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdlib>
#include <string>

using namespace MediaFileRecorder;

// Stops the thread before freeing what it uses. The freeing calls accept null, so an open that
// failed halfway is cleaned up too.
ScreenCapture::~ScreenCapture()
{
    stop();
    sws_freeContext(m_scaler);
    av_frame_free(&m_frame);
    avcodec_free_context(&m_encoder);
    avformat_close_input(&m_input);
}

int ScreenCapture::open(const RecordInfo& info, Mp4Muxer& muxer)
{
    m_muxer = &muxer;
    m_frameRate = info.frame_rate;
    const char* display = std::getenv("DISPLAY");
    const AVInputFormat* grabber = av_find_input_format("x11grab");
    if (!display || !*display || !grabber) {
        RecorderLog::write(SDK_LOG_ERROR, "no X display to capture");
        return MR_ERROR_SCREEN;
    }
    const int areaWidth = info.right - info.left;
    const int areaHeight = info.bottom - info.top;
    // The grabber takes the area's corner as part of the display name: display ":0" with left 100
    // and top 50 becomes ":0+100,50".
    const std::string source =
        std::string(display) + "+" + std::to_string(info.left) + "," + std::to_string(info.top);
    AVDictionary* options = nullptr;
    av_dict_set(&options, "video_size",
                (std::to_string(areaWidth) + "x" + std::to_string(areaHeight)).c_str(), 0);
    av_dict_set_int(&options, "framerate", info.frame_rate, 0);
    av_dict_set_int(&options, "draw_mouse", info.hide_cursor ? 0 : 1, 0);
    const int result = avformat_open_input(&m_input, source.c_str(), grabber, &options);
    // Opening leaves the options it did not use in the dictionary, so it is freed on success and
    // failure alike.
    av_dict_free(&options);
    if (result < 0) {
        RecorderLog::write(SDK_LOG_ERROR,
                           "cannot capture " + source + ": " + RecorderLog::ffmpegError(result));
        return MR_ERROR_SCREEN;
    }
    const AVCodecParameters* grabbed = m_input->streams[0]->codecpar;
    // The pixel format depends on the X server, so it is read back from the grabber and used for
    // the scaler and the size check.
    m_sourceFormat = grabbed->format;
    m_sourceWidth = grabbed->width;
    m_sourceHeight = grabbed->height;

    // 4:2:0 video needs even sizes.
    const int width = info.width & ~1;
    // Clearing the lowest bit rounds down to even: 1367 becomes 1366, while 2 stays 2.
    const int height = info.height & ~1;
    // Preferred by name because preset, tune and crf below are its options. Their results are not
    // checked, so another H.264 encoder that lacks them runs with its own defaults.
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    m_encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!m_encoder) {
        RecorderLog::write(SDK_LOG_ERROR, "no H.264 encoder");
        return MR_ERROR_ENCODER;
    }
    m_encoder->width = width;
    m_encoder->height = height;
    m_encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame slot, so a frame's time stamp is simply its slot number.
    m_encoder->time_base = AVRational{1, info.frame_rate};
    m_encoder->framerate = AVRational{info.frame_rate, 1};
    // At most two seconds between key frames, 60 frames at 30 per second, which keeps seeking in
    // the file quick.
    m_encoder->gop_size = info.frame_rate * 2;
    // Has to be set before avcodec_open2, because the encoder decides while opening where its
    // headers go.
    if (muxer.needsGlobalHeader())
        m_encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Screen content, encoded live beside the lesson: fast, and no frames held back.
    av_opt_set(m_encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_encoder->priv_data, "tune", "zerolatency", 0);
    av_opt_set(m_encoder->priv_data, "crf", "23", 0);
    if (avcodec_open2(m_encoder, codec, nullptr) < 0) {
        RecorderLog::write(SDK_LOG_ERROR, "cannot open the H.264 encoder");
        return MR_ERROR_ENCODER;
    }
    m_stream = muxer.addStream(m_encoder);
    m_scaler = sws_getContext(m_sourceWidth, m_sourceHeight, static_cast<AVPixelFormat>(m_sourceFormat),
                              width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    m_frame = av_frame_alloc();
    if (!m_stream || !m_scaler || !m_frame) {
        RecorderLog::write(SDK_LOG_ERROR, "cannot set up the video stream");
        return MR_ERROR_ENCODER;
    }
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = width;
    m_frame->height = height;
    if (av_frame_get_buffer(m_frame, 0) < 0)
        return MR_ERROR_ENCODER;
    RecorderLog::write(SDK_LOG_INFO, "capturing " + source + " as " + std::to_string(width) + "x" +
                                         std::to_string(height) + " at " + std::to_string(info.frame_rate) +
                                         " frames per second");
    return MR_OK;
}

void ScreenCapture::start(const RecordClock& clock)
{
    m_clock = &clock;
    // Cleared before the thread exists, or its loop could end at once on the flag of an earlier
    // stop.
    m_stopping = false;
    m_thread = std::thread(&ScreenCapture::run, this);
}

void ScreenCapture::stop()
{
    // True if the thread was never started or has been joined already, so a second stop neither
    // joins nor drains again.
    if (!m_thread.joinable())
        return;
    m_stopping = true;
    m_thread.join();
    // The null frame drains the encoder. That must wait for the join, as two threads may not use
    // one encoder at once.
    m_muxer->encode(m_encoder, nullptr, m_stream);
}

// The grabber paces itself to the frame rate. It keeps being read while paused, so that it
// does not hurry to catch up with the lost time after a resume.
void ScreenCapture::run()
{
    AVPacket* packet = av_packet_alloc();
    while (packet && !m_stopping) {
        const int result = av_read_frame(m_input, packet);
        // Nothing was ready; going round again also looks at m_stopping.
        if (result == AVERROR(EAGAIN))
            continue;
        if (result < 0) {
            RecorderLog::write(SDK_LOG_ERROR, "screen capture ended: " + RecorderLog::ffmpegError(result));
            // Ends the picture alone: the sound goes on, and the thread stays joinable, so stop
            // still drains the encoder.
            break;
        }
        if (m_clock->isRunning())
            encodeCaptured(packet->data, packet->size);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
}

void ScreenCapture::encodeCaptured(const uint8_t* data, int size)
{
    // The frame's place comes from the recording's clock, not from the grabber's time stamps,
    // so pauses vanish from the video. A frame that comes too early for its slot is dropped.
    const double ideal = m_clock->activeMicroseconds() * m_frameRate / 1e6;
    // Time stamps must rise strictly, so the slot is the clock's or the one after the last,
    // whichever is later. At 30 frames per second and 110000 microseconds the ideal is 3.3: after
    // slot 2 the frame gets 3, and after slot 3 it gets 4. After slot 4 it would get 5, more than
    // one slot ahead, and is dropped. After a delay slots are skipped and the previous picture
    // stands longer.
    const int64_t pts = std::max<int64_t>(m_lastPts + 1, std::llround(ideal));
    if (pts > ideal + 1)
        return;

    uint8_t* planes[4] = {};
    int strides[4] = {};
    const auto format = static_cast<AVPixelFormat>(m_sourceFormat);
    // A packet shorter than a whole picture would have the scaler read beyond its end. The 1 is
    // the alignment: rows follow each other without padding.
    if (size < av_image_get_buffer_size(format, m_sourceWidth, m_sourceHeight, 1) ||
        av_image_fill_arrays(planes, strides, data, format, m_sourceWidth, m_sourceHeight, 1) < 0)
        return;
    // The encoder may still hold a reference to the last picture's buffer; in that case the frame
    // gets a new one instead of overwriting it.
    if (av_frame_make_writable(m_frame) < 0)
        return;
    sws_scale(m_scaler, planes, strides, 0, m_sourceHeight, m_frame->data, m_frame->linesize);
    m_frame->pts = pts;
    // Advanced before the outcome is known, so a slot whose write failed is not used again.
    m_lastPts = pts;
    if (!m_muxer->encode(m_encoder, m_frame, m_stream))
        RecorderLog::write(SDK_LOG_WARNING, "a video frame could not be written");
}
