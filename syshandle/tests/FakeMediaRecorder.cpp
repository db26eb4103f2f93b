/*
 * Answers the recorder library's MR_ functions from static fields that a test reads and sets. Each
 * MR_ call adds its name to calls, so a test can check which calls were made and in what order.
 * The functions that take a recorder go through answer(), which returns the result the test chose.
 * The state outlives a single test, so a case that needs a clean start has to call reset() first.
 */
#include "FakeMediaRecorder.h"

QStringList FakeMediaRecorder::calls;
QByteArray FakeMediaRecorder::lastInfo;
MediaFileRecorder::LogCallBack FakeMediaRecorder::logCallback = nullptr;
int FakeMediaRecorder::setInfoAnswer = MR_OK;
int FakeMediaRecorder::startAnswer = MR_OK;
int FakeMediaRecorder::suspendAnswer = MR_OK;
int FakeMediaRecorder::resumeAnswer = MR_OK;
int FakeMediaRecorder::stopAnswer = MR_OK;

namespace {
// Handles are only compared, never used.
MediaFileRecorder::ScreenAudioRecorder* handle()
{
    // Static, so each call gives the same non-null address and handles can be compared.
    static char token;
    return reinterpret_cast<MediaFileRecorder::ScreenAudioRecorder*>(&token);
}

// A recorder other than the one from handle(), null included, gets MR_ERROR_HANDLE whatever the
// test set, but the call is still logged.
int answer(MediaFileRecorder::ScreenAudioRecorder* recorder, const char* name, int value)
{
    FakeMediaRecorder::calls << QString::fromLatin1(name);
    return recorder == handle() ? value : MR_ERROR_HANDLE;
}
} // namespace

MediaFileRecorder::ScreenAudioRecorder* MR_CreateScreenAudioRecorder()
{
    FakeMediaRecorder::calls << QStringLiteral("MR_CreateScreenAudioRecorder");
    return handle();
}

void MR_SetLogCallBack(MediaFileRecorder::LogCallBack callback)
{
    FakeMediaRecorder::calls << QStringLiteral("MR_SetLogCallBack");
    FakeMediaRecorder::logCallback = callback;
}

int MR_SetRecordInfo(MediaFileRecorder::ScreenAudioRecorder* recorder,
                     const MediaFileRecorder::RecordInfo* info)
{
    // Taken before the handle is checked, so a refused call leaves its block here too.
    FakeMediaRecorder::lastInfo = QByteArray(reinterpret_cast<const char*>(info), sizeof *info);
    return answer(recorder, "MR_SetRecordInfo", FakeMediaRecorder::setInfoAnswer);
}

int MR_StartRecord(MediaFileRecorder::ScreenAudioRecorder* recorder)
{
    return answer(recorder, "MR_StartRecord", FakeMediaRecorder::startAnswer);
}

int MR_SuspendRecord(MediaFileRecorder::ScreenAudioRecorder* recorder)
{
    return answer(recorder, "MR_SuspendRecord", FakeMediaRecorder::suspendAnswer);
}

int MR_ResumeRecord(MediaFileRecorder::ScreenAudioRecorder* recorder)
{
    return answer(recorder, "MR_ResumeRecord", FakeMediaRecorder::resumeAnswer);
}

int MR_StopRecord(MediaFileRecorder::ScreenAudioRecorder* recorder)
{
    return answer(recorder, "MR_StopRecord", FakeMediaRecorder::stopAnswer);
}
