#pragma once

#include <cstdint>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwrContext;
struct SwsContext;

// One stream of the output file with its encoder.
struct VideoOutputStream
{
    AVStream* st = nullptr;
    AVCodecContext* enc = nullptr;
    // In frames for video, in samples for sound.
    int64_t next_pts = 0;
    // Presentation time in seconds of the last packet written for this stream.
    double time = 0.0;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Video: made on the first picture and kept for the recording.
    SwsContext* sws_ctx = nullptr;
    // Sound: interleaved 16-bit input to the encoder's sample format.
    SwrContext* swr_ctx = nullptr;
};
