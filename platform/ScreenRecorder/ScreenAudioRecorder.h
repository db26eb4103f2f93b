#pragma once

#include "MediaFileRecorder.h"
#include "RecordClock.h"

#include <memory>
#include <mutex>

class Mp4Muxer;
class ScreenCapture;
class SoundCapture;

namespace MediaFileRecorder {

// One recorder: idle, recording or paused; a recording owns its file and its two capture
// threads from the start to the stop.
class ScreenAudioRecorder
{
public:
    ScreenAudioRecorder();
    ~ScreenAudioRecorder();

    int setRecordInfo(const RecordInfo& info);
    int start();
    int suspend();
    int resume();
    int stop();

private:
    enum class State
    {
        Idle,
        Recording,
        Paused
    };

    static bool isValid(const RecordInfo& info);
    void release();

    std::mutex m_mutex;
    State m_state = State::Idle;
    bool m_hasInfo = false;
    RecordInfo m_info;
    RecordClock m_clock;
    std::unique_ptr<Mp4Muxer> m_muxer;
    std::unique_ptr<ScreenCapture> m_screen;
    std::unique_ptr<SoundCapture> m_sound;
};

} // namespace MediaFileRecorder
