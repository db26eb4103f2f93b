#pragma once

#include "MediaFileRecorder.h"

#include <string>

// The process's log callback of the recorder library.
namespace RecorderLog {

void setCallback(MediaFileRecorder::LogCallBack callback);
void write(MediaFileRecorder::SDK_LOG_LEVEL level, const std::string& utf8Text);
// FFmpeg's text for an error code.
std::string ffmpegError(int code);

} // namespace RecorderLog
