#include "VideoEncoder.h"
#include "VideoOutputStream.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

constexpr int kOk = 0;
constexpr int kKept = 1;
constexpr int kNoFileName = -1006;
constexpr int kNoDecoder = -1032;
constexpr int kPictureContext = -1033;
constexpr int kNoOutput = -1000;
constexpr int kFileNotOpen = -1007;
constexpr int kImageNoScaler = 2;
constexpr int kBgrNoScaler = -1003;
constexpr int kNoLines = -1030;
constexpr int kVideoEncodeFailed = -1040;
constexpr int kNoLastPicture = -1050;
constexpr int kAudioNotWritable = -1022;
constexpr int kAudioEncodeFailed = -1043;

constexpr int kVideoBitRate = 400000;
constexpr int kGopSize = 10;
constexpr int kMaxBFrames = 1;
constexpr int kAudioBitRate = 64000;
constexpr int kSampleRate = 44100;
constexpr int kChannels = 2;
constexpr int kBlockSamples = 1024;

struct EncoderState
{
    AVFormatContext* oc = nullptr;
    const AVOutputFormat* fmt = nullptr;
    bool haveVideo = false;
    bool haveAudio = false;
    int width = 0;
    int height = 0;
    int rate = 5;
    // An H.264 decoder context opened at the recording size: it sizes the encoder's picture.
    AVCodecContext* pictureCtx = nullptr;
    VideoOutputStream video;
    VideoOutputStream audio;
};

EncoderState g_state;

// Every FFmpeg message, any level, goes to standard output as its format text.
void logToStdout(void*, int, const char* fmt, va_list)
{
    if (fmt)
        std::printf("\n%s", fmt);
}

void closeStream(VideoOutputStream& ost)
{
    avcodec_free_context(&ost.enc);
    av_frame_free(&ost.frame);
    av_packet_free(&ost.packet);
    sws_freeContext(ost.sws_ctx);
    swr_free(&ost.swr_ctx);
    ost = VideoOutputStream();
}

void closeAll()
{
    closeStream(g_state.video);
    closeStream(g_state.audio);
    if (g_state.oc) {
        if (!(g_state.fmt->flags & AVFMT_NOFILE))
            avio_closep(&g_state.oc->pb);
        avformat_free_context(g_state.oc);
    }
    avcodec_free_context(&g_state.pictureCtx);
    g_state.oc = nullptr;
    g_state.fmt = nullptr;
    g_state.haveVideo = false;
    g_state.haveAudio = false;
}

int failStart(int code)
{
    closeAll();
    return code;
}

int writePacket(VideoOutputStream& ost, AVPacket* packet)
{
    // The H.264 encoder leaves packet durations open; without one the container gives the last
    // frame no time and players drop it.
    if (packet->duration == 0 && ost.enc->codec_type == AVMEDIA_TYPE_VIDEO)
        packet->duration = 1;
    av_packet_rescale_ts(packet, ost.enc->time_base, ost.st->time_base);
    packet->stream_index = ost.st->index;
    if (packet->pts != AV_NOPTS_VALUE)
        ost.time = packet->pts * av_q2d(ost.st->time_base);
    return av_interleaved_write_frame(g_state.oc, packet);
}

// Sends one frame (null drains) and writes whatever packets come out: kOk when at least one
// did, kKept when the encoder held on to the frame, a negative FFmpeg error otherwise.
int encodeAndWrite(VideoOutputStream& ost, const AVFrame* frame)
{
    int ret = avcodec_send_frame(ost.enc, frame);
    if (ret < 0)
        return ret;
    bool wrote = false;
    for (;;) {
        ret = avcodec_receive_packet(ost.enc, ost.packet);
        if (ret == AVERROR(EAGAIN) || ret == AVERROR_EOF)
            break;
        if (ret < 0)
            return ret;
        ret = writePacket(ost, ost.packet);
        if (ret < 0)
            return ret;
        wrote = true;
    }
    return wrote ? kOk : kKept;
}

bool addStream(VideoOutputStream& ost, AVCodecID id, const char* encoderName)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec) {
        std::printf("Could not find encoder for '%s'\n", avcodec_get_name(id));
        return false;
    }
    ost.st = avformat_new_stream(g_state.oc, nullptr);
    if (!ost.st) {
        std::printf("Could not allocate stream\n");
        return false;
    }
    ost.enc = avcodec_alloc_context3(codec);
    ost.packet = av_packet_alloc();
    return ost.enc && ost.packet;
}

bool openVideo()
{
    VideoOutputStream& ost = g_state.video;
    AVCodecContext* c = ost.enc;
    c->bit_rate = kVideoBitRate;
    c->width = g_state.width;
    c->height = g_state.height;
    ost.st->time_base = AVRational{1, g_state.rate};
    c->time_base = ost.st->time_base;
    c->framerate = AVRational{g_state.rate, 1};
    c->gop_size = kGopSize;
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    c->max_b_frames = kMaxBFrames;
    // The encoder runs on the writer's one worker thread. Left to itself libx264 starts a slice
    // thread per core half again, which on pictures this small costs more in hand-overs than it
    // gains (about 1.5 times slower) and competes with the drawing of the picture.
    c->thread_count = 1;
    av_opt_set(c->priv_data, "preset", "ultrafast", 0);
    av_opt_set(c->priv_data, "tune", "zerolatency", 0);
    if (g_state.fmt->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, nullptr, nullptr) < 0)
        return false;

    ost.frame = av_frame_alloc();
    if (!ost.frame)
        return false;
    ost.frame->format = g_state.pictureCtx->pix_fmt;
    ost.frame->width = g_state.pictureCtx->width;
    ost.frame->height = g_state.pictureCtx->height;
    if (av_frame_get_buffer(ost.frame, 0) < 0) {
        av_frame_free(&ost.frame);
        return false;
    }
    return avcodec_parameters_from_context(ost.st->codecpar, c) >= 0;
}

bool openAudio()
{
    VideoOutputStream& ost = g_state.audio;
    AVCodecContext* c = ost.enc;
    // The AAC encoder takes planar float; the interleaved 16-bit input is converted per block.
    c->sample_fmt = c->codec->sample_fmts ? c->codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    c->bit_rate = kAudioBitRate;
    c->sample_rate = kSampleRate;
    av_channel_layout_default(&c->ch_layout, kChannels);
    ost.st->time_base = AVRational{1, kSampleRate};
    c->time_base = ost.st->time_base;
    if (g_state.fmt->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, nullptr, nullptr) < 0)
        return false;

    ost.frame = av_frame_alloc();
    if (!ost.frame)
        return false;
    ost.frame->format = c->sample_fmt;
    ost.frame->sample_rate = c->sample_rate;
    ost.frame->nb_samples = c->frame_size ? c->frame_size : kBlockSamples;
    if (av_channel_layout_copy(&ost.frame->ch_layout, &c->ch_layout) < 0 ||
        av_frame_get_buffer(ost.frame, 0) < 0) {
        av_frame_free(&ost.frame);
        return false;
    }

    if (swr_alloc_set_opts2(&ost.swr_ctx, &c->ch_layout, c->sample_fmt, c->sample_rate, &c->ch_layout,
                            AV_SAMPLE_FMT_S16, kSampleRate, 0, nullptr) < 0 ||
        swr_init(ost.swr_ctx) < 0)
        return false;
    return avcodec_parameters_from_context(ost.st->codecpar, c) >= 0;
}

// Encodes the stream's picture as the next frame and reports it on standard output.
int encodePicture()
{
    VideoOutputStream& ost = g_state.video;
    ost.frame->pts = ost.next_pts++;
    const int ret = encodeAndWrite(ost, ost.frame);
    std::printf("avcodec_encode_video2 ret:%d,got_packet:%d\n", ret < 0 ? ret : 0, ret == kOk ? 1 : 0);
    if (ret < 0)
        return kVideoEncodeFailed;
    return ret;
}

// Scales one packed picture into the stream's picture with the kept scaler, which is remade
// only when the source changes size or format.
int scaleInto(const unsigned char* data, int width, int height, AVPixelFormat format, int bytesPerPixel,
              int noScalerCode)
{
    VideoOutputStream& ost = g_state.video;
    ost.sws_ctx = sws_getCachedContext(ost.sws_ctx, width, height, format, ost.frame->width,
                                       ost.frame->height, static_cast<AVPixelFormat>(ost.frame->format),
                                       SWS_POINT, nullptr, nullptr, nullptr);
    if (!ost.sws_ctx)
        return noScalerCode;
    if (av_frame_make_writable(ost.frame) < 0)
        return kVideoEncodeFailed;
    const uint8_t* const src[1] = {data};
    const int srcStride[1] = {width * bytesPerPixel};
    if (sws_scale(ost.sws_ctx, src, srcStride, 0, height, ost.frame->data, ost.frame->linesize) <= 0)
        return kNoLines;
    return kOk;
}

void drain(VideoOutputStream& ost)
{
    if (ost.enc->codec->capabilities & AV_CODEC_CAP_DELAY)
        encodeAndWrite(ost, nullptr);
}

} // namespace

void initRecordImage() {}

void setVideoRate(int rate)
{
    g_state.rate = rate;
}

float getTimeDifference()
{
    if (!g_state.haveVideo || !g_state.haveAudio)
        return 0.0f;
    return static_cast<float>(g_state.video.time - g_state.audio.time);
}

int startRecord(const char* file, int width, int height)
{
    av_log_set_callback(logToStdout);
    if (!file || !*file)
        return kNoFileName;
    if (g_state.oc)
        return kNoOutput;

    g_state.width = width;
    g_state.height = height;
    const AVCodec* decoder = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!decoder)
        return kNoDecoder;
    g_state.pictureCtx = avcodec_alloc_context3(decoder);
    if (!g_state.pictureCtx)
        return failStart(kPictureContext);
    g_state.pictureCtx->width = width;
    g_state.pictureCtx->height = height;
    g_state.pictureCtx->pix_fmt = AV_PIX_FMT_YUV420P;
    if (avcodec_open2(g_state.pictureCtx, decoder, nullptr) < 0)
        return failStart(kPictureContext);

    if (avformat_alloc_output_context2(&g_state.oc, nullptr, nullptr, file) < 0 || !g_state.oc)
        return failStart(kNoOutput);
    g_state.fmt = g_state.oc->oformat;
    av_dump_format(g_state.oc, 0, file, 1);

    if (g_state.fmt->video_codec != AV_CODEC_ID_NONE) {
        if (!addStream(g_state.video, AV_CODEC_ID_H264, "libx264"))
            return failStart(kNoOutput);
        g_state.haveVideo = true;
    }
    if (g_state.fmt->audio_codec != AV_CODEC_ID_NONE) {
        if (!addStream(g_state.audio, AV_CODEC_ID_AAC, "aac"))
            return failStart(kNoOutput);
        g_state.haveAudio = true;
    }
    if ((g_state.haveVideo && !openVideo()) || (g_state.haveAudio && !openAudio()))
        return failStart(kNoOutput);

    if (!(g_state.fmt->flags & AVFMT_NOFILE)) {
        // The "file:" prefix keeps a name such as "pipe:..." or "http://..." a local path.
        const std::string url = std::string("file:") + file;
        if (avio_open(&g_state.oc->pb, url.c_str(), AVIO_FLAG_WRITE) < 0)
            return failStart(kFileNotOpen);
    }
    if (avformat_write_header(g_state.oc, nullptr) < 0)
        return failStart(kFileNotOpen);
    return kOk;
}

int appendImage2(const unsigned char* bgra, int width, int height)
{
    if (!g_state.haveVideo)
        return kVideoEncodeFailed;
    // The scaler is made for the recording size; another size would be read out of bounds.
    if (!bgra || width != g_state.width || height != g_state.height)
        return kNoLines;
    const int ret = scaleInto(bgra, width, height, AV_PIX_FMT_BGRA, 4, kImageNoScaler);
    if (ret != kOk)
        return ret;
    return encodePicture();
}

int appendBGR24(const unsigned char* bgr, const int& width, const int& height)
{
    if (!g_state.haveVideo)
        return kVideoEncodeFailed;
    if (!bgr) {
        // The stream's picture still holds the last scaled picture.
        if (!g_state.video.sws_ctx)
            return kNoLastPicture;
        if (av_frame_make_writable(g_state.video.frame) < 0)
            return kVideoEncodeFailed;
        return encodePicture();
    }
    if (width <= 0 || height <= 0)
        return kNoLines;
    const int ret = scaleInto(bgr, width, height, AV_PIX_FMT_BGR24, 3, kBgrNoScaler);
    if (ret != kOk)
        return ret;
    return encodePicture();
}

int appendAudio(const unsigned char* pcm)
{
    VideoOutputStream& ost = g_state.audio;
    if (!g_state.haveAudio || !pcm)
        return kAudioEncodeFailed;
    if (av_frame_make_writable(ost.frame) < 0)
        return kAudioNotWritable;
    const uint8_t* in[1] = {pcm};
    if (swr_convert(ost.swr_ctx, ost.frame->data, ost.frame->nb_samples, in, kBlockSamples) < 0)
        return kAudioEncodeFailed;
    ost.frame->pts = ost.next_pts;
    ost.next_pts += kBlockSamples;
    const int ret = encodeAndWrite(ost, ost.frame);
    return ret < 0 ? kAudioEncodeFailed : ret;
}

void endRecord()
{
    if (!g_state.oc)
        return;
    if (g_state.haveVideo)
        drain(g_state.video);
    // The sound encoder holds back its last block too; without draining it the file would lose
    // the end of the sound.
    if (g_state.haveAudio)
        drain(g_state.audio);
    av_write_trailer(g_state.oc);
    closeAll();
}
