/*
 * Runs a recording through the states idle, recording and paused, with each public call checked
 * against the state under one mutex. A start builds the file and both captures, opens them in
 * dependency order and then sets the clock and threads going. Suspend and resume touch just the
 * clock, which the capture threads consult for themselves. A stop ends the captures, completes the
 * file and returns to idle, ready for another start.
 */
#include "ScreenAudioRecorder.h"

#include "Mp4Muxer.h"
#include "RecorderLog.h"
#include "ScreenCapture.h"
#include "SoundCapture.h"

#include <cstring>

namespace MediaFileRecorder {

namespace {
constexpr int kMaxFrameRate = 60;
} // namespace

ScreenAudioRecorder::ScreenAudioRecorder() = default;

// Completes a recording still under way; when idle, stop merely answers MR_ERROR_STATE.
ScreenAudioRecorder::~ScreenAudioRecorder()
{
    stop();
}

bool ScreenAudioRecorder::isValid(const RecordInfo& info)
{
    // The path is later used as a C string, so a terminator must lie within the array.
    const void* end = std::memchr(info.file_path, '\0', sizeof info.file_path);
    // Sizes below 2 are refused because the video size is rounded down to even, which would turn 1
    // into 0.
    return end && info.file_path[0] != '\0' && info.mode == 1 && info.right - info.left >= 2 &&
           info.bottom - info.top >= 2 && info.width >= 2 && info.height >= 2 && info.frame_rate >= 1 &&
           info.frame_rate <= kMaxFrameRate;
}

int ScreenAudioRecorder::setRecordInfo(const RecordInfo& info)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Idle)
        return MR_ERROR_STATE;
    if (!isValid(info)) {
        // Never records into the file of an earlier block by mistake.
        m_hasInfo = false;
        RecorderLog::write(SDK_LOG_ERROR, "invalid record information");
        return MR_ERROR_INFO;
    }
    m_info = info;
    m_hasInfo = true;
    return MR_OK;
}

int ScreenAudioRecorder::start()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Idle)
        return MR_ERROR_STATE;
    if (!m_hasInfo)
        return MR_ERROR_INFO;

    m_muxer = std::make_unique<Mp4Muxer>();
    m_screen = std::make_unique<ScreenCapture>();
    m_sound = std::make_unique<SoundCapture>();
    if (!m_muxer->create(m_info.file_path)) {
        release();
        return MR_ERROR_FILE;
    }
    // Both captures add their streams before the file is opened, as the header written there
    // describes them all.
    int result = m_screen->open(m_info, *m_muxer);
    if (result == MR_OK)
        result = m_sound->open(m_info, *m_muxer);
    if (result == MR_OK && !m_muxer->open())
        result = MR_ERROR_FILE;
    if (result != MR_OK) {
        // The state is still Idle, so start can be tried again after a failure.
        release();
        return result;
    }
    // Started before the threads, since they ask it whether to keep what they capture.
    m_clock.start();
    m_screen->start(m_clock);
    m_sound->start(m_clock);
    m_state = State::Recording;
    RecorderLog::write(SDK_LOG_INFO, std::string("recording into ") + m_info.file_path);
    return MR_OK;
}

int ScreenAudioRecorder::suspend()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Recording)
        return MR_ERROR_STATE;
    m_clock.pause();
    m_state = State::Paused;
    return MR_OK;
}

int ScreenAudioRecorder::resume()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state != State::Paused)
        return MR_ERROR_STATE;
    m_clock.resume();
    m_state = State::Recording;
    return MR_OK;
}

int ScreenAudioRecorder::stop()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state == State::Idle)
        return MR_ERROR_STATE;
    // Stopped first, so that the sound track is padded up to an end that no longer moves.
    m_clock.stop();
    m_screen->stop();
    m_sound->stop();
    // Comes after both captures have joined their threads and drained their encoders; no packet
    // may follow the trailer.
    const bool written = m_muxer->finish();
    release();
    m_state = State::Idle;
    RecorderLog::write(written ? SDK_LOG_INFO : SDK_LOG_ERROR,
                       std::string(written ? "recorded " : "could not complete ") + m_info.file_path);
    return written ? MR_OK : MR_ERROR_FILE;
}

// The captures go before the file they write into.
void ScreenAudioRecorder::release()
{
    m_screen.reset();
    m_sound.reset();
    m_muxer.reset();
}

} // namespace MediaFileRecorder
