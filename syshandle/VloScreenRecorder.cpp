/*
 * Drives one recorder handle of the MR_ library and tracks in m_isRecord whether it is recording
 * right now. startRecord fills the record block, passes it to the recorder and only then starts
 * it; suspendRecord and ResumeRecord switch the flag between running and paused, and stopRecord
 * ends the recording.
 */
#include "VloScreenRecorder.h"

#include <QDebug>

#include <cstring>

VLO_SINGLETON_INSTANTIATE(VloScreenRecorder)

VloScreenRecorder::VloScreenRecorder()
{
    // The recorder is never released: it lives as long as the process.
    m_recorder = MR_CreateScreenAudioRecorder();
    MR_SetLogCallBack(&VloScreenRecorder::recorderLog);
}

VloScreenRecorder::~VloScreenRecorder() = default;

bool VloScreenRecorder::fillRecordInfo(MediaFileRecorder::RecordInfo& info, const QString& filePath,
                                       const RECT& area, int value)
{
    // A cut path or one ended early by a zero character would record into another file.
    const QByteArray path = filePath.toUtf8();
    // The size must stay below that of the array, because the last byte is needed for the closing
    // zero. The check comes before any write, so a refused path leaves info untouched.
    if (path.size() >= static_cast<int>(sizeof info.file_path) || path.contains('\0'))
        return false;
    // Clearing the whole array supplies the closing zero that the memcpy does not copy.
    std::memset(info.file_path, 0, sizeof info.file_path);
    std::memcpy(info.file_path, path.constData(), static_cast<size_t>(path.size()));
    info.mode = 1;
    info.hide_cursor = 0;
    info.reserved1 = 0;
    info.left = area.left;
    info.right = area.right;
    info.top = area.top;
    info.bottom = area.bottom;
    // Right and bottom are exclusive, so no 1 is added: left 100 and right 740 give a width of
    // 640.
    info.width = area.right - area.left;
    info.height = area.bottom - area.top;
    info.frame_rate = value;
    info.record_sound = 1;
    info.reserved2 = 0;
    return true;
}

bool VloScreenRecorder::startRecord(const QString& filePath, const RECT& area, int value)
{
    m_fileName = filePath;
    MediaFileRecorder::RecordInfo info;
    if (!fillRecordInfo(info, filePath, area, value))
        return false;
    if (MR_SetRecordInfo(m_recorder, &info) != MR_OK)
        return false;
    if (MR_StartRecord(m_recorder) != MR_OK)
        return false;
    // Set only after the recorder has accepted both the block and the start.
    m_isRecord = true;
    return true;
}

bool VloScreenRecorder::suspendRecord()
{
    if (!m_isRecord)
        return false;
    m_isRecord = false;
    return MR_SuspendRecord(m_recorder) == MR_OK;
}

bool VloScreenRecorder::ResumeRecord()
{
    if (m_isRecord)
        return false;
    m_isRecord = true;
    return MR_ResumeRecord(m_recorder) == MR_OK;
}

bool VloScreenRecorder::stopRecord()
{
    // The flag is not checked first, because it is also false while paused and a paused recording
    // must still be stoppable.
    m_isRecord = false;
    return MR_StopRecord(m_recorder) == MR_OK;
}

bool VloScreenRecorder::isRecord() const
{
    return m_isRecord;
}

QString VloScreenRecorder::getFileName() const
{
    return m_fileName;
}

void VloScreenRecorder::recorderLog(MediaFileRecorder::SDK_LOG_LEVEL level, const wchar_t* text)
{
    // Relies on the log levels rising with severity.
    if (level < MediaFileRecorder::SDK_LOG_WARNING)
        return;
    qDebug().noquote() << "level:" << int(level) << "msg:" << QString::fromWCharArray(text);
}
