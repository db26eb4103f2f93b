#pragma once

#include "MediaFileRecorder.h"

#include <QByteArray>
#include <QStringList>

// A recorder library that records nothing: it notes every call and the block it was given and
// answers what the test sets.
struct FakeMediaRecorder
{
    static QStringList calls;
    static QByteArray lastInfo;
    static MediaFileRecorder::LogCallBack logCallback;
    static int setInfoAnswer;
    static int startAnswer;
    static int suspendAnswer;
    static int resumeAnswer;
    static int stopAnswer;

    static void reset()
    {
        calls.clear();
        lastInfo.clear();
        logCallback = nullptr;
        setInfoAnswer = startAnswer = suspendAnswer = resumeAnswer = stopAnswer = MR_OK;
    }
};
