#pragma once

// Screen and sound recorder: records an area of the X11 screen and the default sound input into
// an MP4 file (H.264 video, AAC sound), with pause and resume.
//
// Usage: create a recorder, hand it a RecordInfo, start; suspend and resume as often as needed;
// stop writes the file. Every function answers MR_OK (0) on success. Functions of one recorder
// are meant to be called from one thread; the log callback runs on the recorder's own threads.

#include <cstddef>
#include <cstdint>

#if defined(VLO_SCREENRECORDER_LIBRARY)
#define MR_API __attribute__((visibility("default")))
#else
#define MR_API
#endif

namespace MediaFileRecorder {

enum SDK_LOG_LEVEL
{
    SDK_LOG_DEBUG = 0,
    SDK_LOG_INFO = 1,
    SDK_LOG_WARNING = 2,
    SDK_LOG_ERROR = 3,
};

// Receives the recorder's messages; the text is valid during the call only.
typedef void (*LogCallBack)(SDK_LOG_LEVEL level, const wchar_t* text);

// What to record, as one fixed block of 1072 bytes (little-endian 32-bit integers).
struct RecordInfo
{
    char file_path[1024] = {}; // output file, UTF-8, zero-terminated
    int32_t mode = 0;          // 1: screen area and sound, the only mode there is
    int32_t hide_cursor = 0;   // non-zero: the mouse pointer is left out of the frames
    int32_t reserved1 = 0;
    int32_t left = 0; // screen area, in screen pixels; right and bottom are exclusive
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;
    int32_t width = 0; // frame size of the video: the area is scaled to it (rounded down to even)
    int32_t height = 0;
    int32_t frame_rate = 0;   // frames per second, 1 to 60
    int32_t record_sound = 0; // non-zero: the default sound input (silence without one); 0: silence
    int32_t reserved2 = -1;
};

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "RecordInfo holds little-endian integers");
static_assert(sizeof(RecordInfo) == 1072, "RecordInfo is a fixed 1072-byte block");
static_assert(offsetof(RecordInfo, mode) == 1024, "RecordInfo layout");
static_assert(offsetof(RecordInfo, left) == 1036, "RecordInfo layout");
static_assert(offsetof(RecordInfo, width) == 1052, "RecordInfo layout");
static_assert(offsetof(RecordInfo, frame_rate) == 1060, "RecordInfo layout");
static_assert(offsetof(RecordInfo, reserved2) == 1068, "RecordInfo layout");

class ScreenAudioRecorder;

} // namespace MediaFileRecorder

enum MR_RESULT
{
    MR_OK = 0,
    MR_ERROR_HANDLE = -1,  // no recorder
    MR_ERROR_INFO = -2,    // the record information is missing or invalid
    MR_ERROR_STATE = -3,   // not allowed now (e.g. pause while not recording)
    MR_ERROR_SCREEN = -4,  // the screen cannot be captured (no display, area off the screen)
    MR_ERROR_FILE = -5,    // the output file cannot be written
    MR_ERROR_ENCODER = -6, // no H.264 or AAC encoder
};

extern "C" {
// A new recorder; it lives until the process ends.
MR_API MediaFileRecorder::ScreenAudioRecorder* MR_CreateScreenAudioRecorder();
// One callback for all recorders of the process; null switches messages off.
MR_API void MR_SetLogCallBack(MediaFileRecorder::LogCallBack callback);
// Copies the block; refused while a recording runs. An invalid block also drops the one held.
MR_API int MR_SetRecordInfo(MediaFileRecorder::ScreenAudioRecorder* recorder,
                            const MediaFileRecorder::RecordInfo* info);
MR_API int MR_StartRecord(MediaFileRecorder::ScreenAudioRecorder* recorder);
MR_API int MR_SuspendRecord(MediaFileRecorder::ScreenAudioRecorder* recorder);
MR_API int MR_ResumeRecord(MediaFileRecorder::ScreenAudioRecorder* recorder);
// Ends the recording and completes the file; a paused recording may be stopped too.
MR_API int MR_StopRecord(MediaFileRecorder::ScreenAudioRecorder* recorder);
}
