#pragma once

#include "Singleton.h"
#include "VloSysHandleGlobal.h"

#include "MediaFileRecorder.h"

#include <QObject>
#include <QString>

// A screen rectangle in pixels; right and bottom lie just outside it.
struct RECT
{
    int left;
    int top;
    int right;
    int bottom;
};

// Records the screen and the sound into a video file through the recorder library: one
// recorder for the process, created with this object, and whether it records and into which
// file. Used on the GUI thread.
class VLO_SYSHANDLE_EXPORT VloScreenRecorder : public QObject, public Singleton<VloScreenRecorder>
{
    Q_OBJECT
    friend class Singleton<VloScreenRecorder>;

public:
    // Records area into filePath; value is the recorder's frame rate. A path that does not fit
    // the recorder's block (or holds a zero character) is refused before the recorder is asked.
    bool startRecord(const QString& filePath, const RECT& area, int value);
    bool suspendRecord();
    bool ResumeRecord();
    bool stopRecord();
    bool isRecord() const;
    // The path given to the last startRecord, also when that start failed.
    QString getFileName() const;

    // The recorder library's log callback: warnings and errors go to the debug output.
    static void recorderLog(MediaFileRecorder::SDK_LOG_LEVEL level, const wchar_t* text);
    // The block startRecord hands the recorder; false when the path does not fit.
    static bool fillRecordInfo(MediaFileRecorder::RecordInfo& info, const QString& filePath, const RECT& area,
                               int value);

protected:
    VloScreenRecorder();
    ~VloScreenRecorder() override;

private:
    MediaFileRecorder::ScreenAudioRecorder* m_recorder = nullptr;
    bool m_isRecord = false;
    QString m_fileName;
};

VLO_SINGLETON_EXTERN(VloScreenRecorder)
