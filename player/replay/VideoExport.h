#pragma once

#include "VideoDraw.h"

#include <QObject>
#include <QString>

#include <functional>

class QAudioInput;
class QIODevice;
class QTimer;
class QWidget;

// Records one handwriting replay as an MP4 file with the microphone's sound: the drawing is
// sampled every 50 ms as a frame for the process-wide video writer, progress goes to the page
// that asked ("setProgress(n)"), and "hideExportVideoTip()" ends the page's overlay; an export
// that fails also shows its text in the page's message box ("showMessage(text)").
//
// The classroom program gives the output file and the replay window's page; the handwriting
// player gives no file, so each export first asks for one with Qt's own save dialog. Stopping
// an export, or deleting it while it records, deletes the partial file.
class VideoExport : public QObject
{
    Q_OBJECT

public:
    // Runs a script in the page that shows this export's progress.
    using PageScript = std::function<void(const QString& script)>;

    VideoExport(VideoDraw::ContentReader reader, const QString& file, PageScript pageScript,
                QWidget* dialogParent = nullptr, QObject* parent = nullptr);
    ~VideoExport() override;

    // Starts recording; false when it did not start (the overlay is hidden then, except when
    // this export records already: a second export is refused before anything else).
    bool startExport();
    // Ends a running recording early and deletes its file.
    void stopExport();
    bool isRecording() const { return m_recording; }
    QString outputFile() const { return m_file; }
    VideoDraw* videoDraw() const { return m_draw; }
    // Frame-timer ticks of the last export whose picture went to the writer, and those dropped
    // because the writer's queue was full.
    int framesQueued() const { return m_framesQueued; }
    int framesDropped() const { return m_framesDropped; }

signals:
    // The recording ended with a complete file (true) or was abandoned (false).
    void sigExportEnded(bool complete);

private:
    QString askForFile();
    // Hides the page's overlay and shows the page's message with the failure text.
    void tellPageFailed();
    void onFrameTimer();
    void onAudioNotify();
    void onDrawFinished();
    void onDrawFailed();
    void startMicrophone();
    void stopMicrophone();
    void abandon();

    VideoDraw::ContentReader m_reader;
    QString m_file;
    bool m_askForFile;
    PageScript m_pageScript;
    QWidget* m_dialogParent;
    bool m_frameGuard = true;
    QTimer* m_timer;
    bool m_recording = false;
    QAudioInput* m_audioInput = nullptr;
    QIODevice* m_audioDevice = nullptr;
    VideoDraw* m_draw = nullptr;
    int m_framesQueued = 0;
    int m_framesDropped = 0;
};
