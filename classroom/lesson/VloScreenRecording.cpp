/*
 * Drives the shared VloScreenRecorder from the recording bar: start picks the area and file name,
 * pause and resume pass straight through, and stop ends the recording before it asks about the
 * file. The recorder keeps the file name, so stop reads it back from there.
 */
#include "VloScreenRecording.h"

#include "CVloMessagebox.h"
#include "VloAppDir.h"
#include "VloScreenRecorder.h"
#include "VloShowFile.h"
#include "VloSysTipWidget.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace {
constexpr int kTipWhite = 0;
} // namespace

VloScreenRecording::VloScreenRecording(QWidget* window) : QObject(window), m_window(window) {}

QString VloScreenRecording::recordFolder()
{
    return VloAppDir::path() + QStringLiteral("/record");
}

void VloScreenRecording::start()
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // The right and bottom edges are computed from the size because QRect::right() is one less: a
    // screen 1920 wide at 0 gives 1920 here, not 1919.
    const RECT area{screen.left(), screen.top(), screen.left() + screen.width(),
                    screen.top() + screen.height()};
    const QString folder = recordFolder();
    // Creates missing parent folders too, and does no harm when the folder exists.
    QDir().mkpath(folder);
    const QString file =
        QStringLiteral("%1/%2.mp4")
            .arg(folder, QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")));
    VloScreenRecorder::instance()->startRecord(file, area, kFrameRate);
}

void VloScreenRecording::pause()
{
    VloScreenRecorder::instance()->suspendRecord();
}

void VloScreenRecording::resume()
{
    VloScreenRecorder::instance()->ResumeRecord();
}

void VloScreenRecording::stop()
{
    VloScreenRecorder* recorder = VloScreenRecorder::instance();
    recorder->stopRecord();
    if (CVloMessagebox::question(tr("tip"), tr("record finished"), QMessageBox::Ok | QMessageBox::Cancel,
                                 QMessageBox::NoButton, m_window) != QMessageBox::Ok)
        return;
    const QString file = recorder->getFileName();
    // An empty name leaves nothing to show or to tell; otherwise the tip appears only when show
    // returns false.
    if (file.isEmpty() || VloShowFile::show(file))
        return;
    VloSysTipWidget::showTip(tr("The recording is saved in the folder %1")
                                 .arg(QDir::toNativeSeparators(QFileInfo(file).absolutePath())),
                             kTipWhite, m_window);
}
