/*
 * Passes log text to one process-wide callback, converting it from UTF-8 to wide characters on the
 * way. The callback is atomic because it can be replaced while other threads are logging; with
 * none set, messages are dropped.
 */
#include "RecorderLog.h"

extern "C" {
#include <libavutil/error.h>
}

#include <atomic>

namespace {
std::atomic<MediaFileRecorder::LogCallBack> g_callback{nullptr};

// The callback takes wide text: UTF-8 decoded into code points (wchar_t is 32-bit here);
// malformed bytes become U+FFFD.
std::wstring widen(const std::string& text)
{
    std::wstring result;
    result.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        int extra = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1;
            // The lead byte's low bits come first and each following byte adds six. The bytes C3
            // A9 give 3, then 3 * 64 + 41 = 233, which is U+00E9.
            code = lead & 0x1F;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2;
            code = lead & 0x0F;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3;
            code = lead & 0x07;
        } else {
            result.push_back(L'\uFFFD');
            ++i;
            continue;
        }
        bool valid = true;
        for (int k = 1; valid && k <= extra; ++k) {
            if (i + k >= text.size() || (static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        if (!valid) {
            result.push_back(L'\uFFFD');
            // Skips just the lead byte, so the bytes after it are looked at afresh: C3 41 gives
            // U+FFFD and then "A".
            ++i;
            continue;
        }
        result.push_back(static_cast<wchar_t>(code));
        i += extra + 1;
    }
    return result;
}
} // namespace

namespace RecorderLog {

void setCallback(MediaFileRecorder::LogCallBack callback)
{
    g_callback.store(callback);
}

void write(MediaFileRecorder::SDK_LOG_LEVEL level, const std::string& utf8Text)
{
    // Loaded once, so the pointer tested is the pointer called. The wide text is a temporary that
    // lives until the callback returns; a callback that needs it longer must copy it.
    if (const auto callback = g_callback.load())
        callback(level, widen(utf8Text).c_str());
}

std::string ffmpegError(int code)
{
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return buffer;
}

} // namespace RecorderLog
