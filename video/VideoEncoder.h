#pragma once

#include "VloVideoGlobal.h"

// The encoder behind RecordImage: pictures and PCM sound into one file (H.264 video, AAC sound),
// muxed in timestamp order. There is one output per process; the functions keep no lock, so
// startRecord/endRecord must not overlap the append functions.

// Nothing to register with FFmpeg 5 (codecs and formats are built in); kept as the library's
// initialisation entry, called once when the writer is created.
VLOVIDEO_EXPORT void initRecordImage();

// Frames per second of the next startRecord (5 until set).
VLOVIDEO_EXPORT void setVideoRate(int rate);

// Video stream time minus audio stream time in seconds: the presentation time of the last
// packet written for each. 0 unless both streams exist.
VLOVIDEO_EXPORT float getTimeDifference();

// Opens the output; the container comes from the file name's extension.
//   0      the file is open and its header written
//   -1006  no file name
//   -1032  no H.264 decoder (it sizes the encoder's picture)
//   -1033  the picture-format context does not open
//   -1000  no output context for the file name, a stream or encoder that cannot be made or
//          opened, or an output that is open already
//   -1007  the file does not open for writing
// The name is always a local path: it never selects an FFmpeg protocol.
VLOVIDEO_EXPORT int startRecord(const char* file, int width, int height);

// One picture of 32-bit BGRA at the recording size (rows of width * 4 bytes).
//   0 packet written, 1 encoder kept the frame, 2 the scaler cannot be made,
//   -1030 scaling gave no lines (also a picture of another size), -1040 encoding failed
VLOVIDEO_EXPORT int appendImage2(const unsigned char* bgra, int width, int height);

// One 24-bit BGR picture of any size (rows of width * 3 bytes), scaled to the recording size.
// A null picture encodes the last picture again. Codes as appendImage2, with -1003 when the
// scaler cannot be made and -1050 for a null picture before any picture was scaled.
VLOVIDEO_EXPORT int appendBGR24(const unsigned char* bgr, const int& width, const int& height);

// Exactly one block: 1024 sample frames of interleaved stereo signed 16-bit PCM at 44100 Hz
// (4096 bytes).
//   0 packet written, 1 encoder kept the samples, -1022 frame not writable, -1043 encoding failed
VLOVIDEO_EXPORT int appendAudio(const unsigned char* pcm);

// Drains the encoders, writes the trailer and frees everything.
VLOVIDEO_EXPORT void endRecord();
