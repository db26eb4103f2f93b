/*
 * Exposes the recorder as plain functions on a handle: each recorder call turns a null handle into
 * MR_ERROR_HANDLE and otherwise passes on the recorder's own result. The log callback is the
 * exception, being shared by the whole process.
 */
#include "MediaFileRecorder.h"

#include "RecorderLog.h"
#include "ScreenAudioRecorder.h"

extern "C" {
#include <libavdevice/avdevice.h>
}

#include <mutex>

using MediaFileRecorder::RecordInfo;
using MediaFileRecorder::ScreenAudioRecorder;

MediaFileRecorder::ScreenAudioRecorder* MR_CreateScreenAudioRecorder()
{
    // FFmpeg finds its capture devices by name only after registration, so this runs before the
    // first recorder exists, and once even if several threads create recorders.
    static std::once_flag devicesRegistered;
    std::call_once(devicesRegistered, [] { avdevice_register_all(); });
    return new ScreenAudioRecorder;
}

void MR_SetLogCallBack(MediaFileRecorder::LogCallBack callback)
{
    RecorderLog::setCallback(callback);
}

int MR_SetRecordInfo(ScreenAudioRecorder* recorder, const RecordInfo* info)
{
    if (!recorder)
        return MR_ERROR_HANDLE;
    if (!info)
        return MR_ERROR_INFO;
    return recorder->setRecordInfo(*info);
}

int MR_StartRecord(ScreenAudioRecorder* recorder)
{
    return recorder ? recorder->start() : MR_ERROR_HANDLE;
}

int MR_SuspendRecord(ScreenAudioRecorder* recorder)
{
    return recorder ? recorder->suspend() : MR_ERROR_HANDLE;
}

int MR_ResumeRecord(ScreenAudioRecorder* recorder)
{
    return recorder ? recorder->resume() : MR_ERROR_HANDLE;
}

int MR_StopRecord(ScreenAudioRecorder* recorder)
{
    return recorder ? recorder->stop() : MR_ERROR_HANDLE;
}
