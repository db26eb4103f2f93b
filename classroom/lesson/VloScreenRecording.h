#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The recording bar's work: records the primary screen into "record/<start time>.mp4" in the
// application folder through the services' screen recorder, and after the stop offers to show
// the new file in the file manager; when no file manager confirms showing it, a tip names the
// file's folder. The bar's controls follow the teacher's clicks, so the
// recorder's answers are not shown. GUI thread only.
class VloScreenRecording : public QObject
{
    Q_OBJECT

public:
    // The recorder's frame rate.
    static constexpr int kFrameRate = 15;

    // `window` is the lesson window, the parent of the question after the stop.
    explicit VloScreenRecording(QWidget* window);

    // Application folder + "/record".
    static QString recordFolder();

public slots:
    void start();
    void pause();
    void resume();
    // Ends the recording and asks whether to show the file.
    void stop();

private:
    QWidget* m_window;
};
