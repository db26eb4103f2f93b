/*
 * Feeds one process-wide recorder from two sources while a replay is drawn: a timer that copies
 * the picture and the microphone's notify signal. The drawing sets the length of the video, as its
 * finished signal ends the recording with a complete file. A stop, a deletion or a failed read
 * goes through abandon() instead, which removes the file. The flag m_recording ties these
 * together: the queued and timed handlers do nothing while it is false, so an event that arrives
 * after the end cannot reach a closed recorder.
 */
#include "VideoExport.h"

#include "RecordImage.h"
#include "VloSaveFileDialog.h"

#include <QAudioDeviceInfo>
#include <QAudioInput>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

namespace {

// These two must change together: one picture every 50 ms is 1000 / 50 = 20 pictures a second, the
// rate given to the recorder.
constexpr int kFrameIntervalMs = 50;
constexpr int kFrameRate = 20;
constexpr int kAudioNotifyMs = 10;

QAudioFormat microphoneFormat()
{
    QAudioFormat format;
    format.setSampleRate(44100);
    format.setChannelCount(2);
    format.setSampleSize(16);
    format.setCodec(QStringLiteral("audio/pcm"));
    format.setByteOrder(QAudioFormat::LittleEndian);
    format.setSampleType(QAudioFormat::SignedInt);
    return format;
}

const QString kHideTip = QStringLiteral("hideExportVideoTip()");
const QString kVideoSuffix = QStringLiteral("mp4");

// `text` as a JavaScript string literal.
QString scriptString(const QString& text)
{
    // The text is wrapped in an array so that Qt's JSON writer escapes its quotes, backslashes and
    // line breaks; cutting the first and last byte removes the brackets, so ["a"] becomes "a".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

} // namespace

// Whether to ask is settled here from the `file` argument, because m_file later holds the chosen
// name and would no longer be empty at the next export.
VideoExport::VideoExport(VideoDraw::ContentReader reader, const QString& file, PageScript pageScript,
                         QWidget* dialogParent, QObject* parent)
    : QObject(parent), m_reader(std::move(reader)), m_file(file), m_askForFile(file.isEmpty()),
      m_pageScript(std::move(pageScript)), m_dialogParent(dialogParent), m_timer(new QTimer(this))
{
    // Qt's default coarse timer may be off by 5 percent, which is 2.5 ms on each 50 ms tick.
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(kFrameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &VideoExport::onFrameTimer);

    const QAudioDeviceInfo device = QAudioDeviceInfo::defaultInputDevice();
    // Without a sound device the video gets a silent track.
    if (!device.isNull()) {
        m_audioInput = new QAudioInput(device, microphoneFormat(), this);
        // Ten milliseconds of sound are 44100 * 2 channels * 2 bytes / 100 = 1764 bytes.
        m_audioInput->setNotifyInterval(kAudioNotifyMs);
        connect(m_audioInput, &QAudioInput::notify, this, &VideoExport::onAudioNotify);
    }
}

VideoExport::~VideoExport()
{
    // Closing the window that owns a running export leaves no partial file behind.
    if (m_recording)
        abandon();
    // The drawing has no QObject parent, so it is deleted by hand; it is null when no export got
    // as far as creating it.
    delete m_draw;
}

QString VideoExport::askForFile()
{
    // The writer picks the container by the suffix: "lesson 3.1" would be refused.
    return VloSaveFileDialog::getSaveFileName(m_dialogParent, tr("export mp4 file"), tr("mp4 Files (*.mp4)"),
                                              kVideoSuffix);
}

void VideoExport::tellPageFailed()
{
    m_pageScript(kHideTip);
    m_pageScript(QStringLiteral("showMessage(%1)").arg(scriptString(tr("export fail"))));
}

bool VideoExport::startExport()
{
    if (m_recording)
        return false;
    if (m_askForFile) {
        m_file = askForFile();
        if (m_file.isEmpty()) {
            m_pageScript(kHideTip);
            return false;
        }
    }
    // The drawing is made once and used again by later exports; connecting at each start would
    // deliver every signal several times.
    if (!m_draw) {
        m_draw = new VideoDraw(m_reader);
        connect(m_draw, &VideoDraw::sigDrawFinished, this, &VideoExport::onDrawFinished,
                Qt::QueuedConnection);
        connect(m_draw, &VideoDraw::sigVideoExportResult, this, &VideoExport::onDrawFailed,
                Qt::QueuedConnection);
        // Queued without blocking: the drawing thread never waits for the page, so a stop on
        // the GUI thread can always join it.
        connect(
            m_draw, &VideoDraw::sigExportVideoProgress, this,
            [this](int percent) {
                if (m_recording)
                    m_pageScript(QStringLiteral("setProgress(%1)").arg(percent));
            },
            Qt::QueuedConnection);
    }
    const QSize size = m_draw->pictureSize();
    // The recorder is opened before anything else runs, so a refusal leaves nothing to undo.
    if (RecordImage::instance()->startRecordVideo(m_file.toUtf8().toStdString(), size.width(), size.height(),
                                                  true, kFrameRate) < 0) {
        tellPageFailed();
        return false;
    }
    // Set before the microphone, timer and drawing start, as their handlers ignore events while it
    // is false.
    m_recording = true;
    startMicrophone();
    // The video opens on the blank page, before the first stroke appears.
    QImage* blank = new QImage(size, QImage::Format_RGB32);
    blank->fill(Qt::white);
    RecordImage::instance()->addpendVideoImage(blank);
    m_frameGuard = true;
    m_framesQueued = 0;
    m_framesDropped = 0;
    m_timer->start();
    m_draw->startDraw();
    return true;
}

void VideoExport::stopExport()
{
    if (m_recording)
        abandon();
}

// Needs a running export, which also means that m_draw exists. The sources are stopped before the
// recorder is closed, and the file is removed only after that. The flag is cleared before the
// signal, so a receiver already sees the export as ended.
void VideoExport::abandon()
{
    m_draw->stopDraw();
    m_timer->stop();
    stopMicrophone();
    RecordImage::instance()->endRecordVideo();
    QFile::remove(m_file);
    m_recording = false;
    emit sigExportEnded(false);
}

void VideoExport::startMicrophone()
{
    if (m_audioInput)
        m_audioDevice = m_audioInput->start();
}

void VideoExport::stopMicrophone()
{
    if (m_audioInput)
        m_audioInput->stop();
    // The device belongs to the QAudioInput that returned it, so the pointer is only forgotten,
    // not deleted.
    m_audioDevice = nullptr;
}

void VideoExport::onAudioNotify()
{
    if (m_recording && m_audioDevice)
        RecordImage::instance()->appendVideoAudio(m_audioDevice->readAll());
}

void VideoExport::onFrameTimer()
{
    if (!m_frameGuard || !m_recording)
        return;
    m_frameGuard = false;
    // Room is asked for first, so a full queue costs no copy of the picture; that tick is counted
    // as dropped and not made up later.
    if (RecordImage::instance()->isAddImageToCache()) {
        RecordImage::instance()->addpendVideoImage(new QImage(m_draw->picture()));
        ++m_framesQueued;
    } else {
        ++m_framesDropped;
    }
    m_frameGuard = true;
}

void VideoExport::onDrawFinished()
{
    if (!m_recording)
        return;
    m_recording = false;
    m_timer->stop();
    stopMicrophone();
    // The finished writing serves as the cover and is handed over while the recording is still
    // open.
    const QImage cover = m_draw->picture();
    RecordImage::instance()->setVideoCoverImage(&cover);
    RecordImage::instance()->endRecordVideo();
    m_draw->stopDraw();
    m_pageScript(kHideTip);
    emit sigExportEnded(true);
}

void VideoExport::onDrawFailed()
{
    // The handwriting could not be read: nothing will be drawn, so the recording ends here.
    if (!m_recording)
        return;
    // The file is gone and sigExportEnded(false) is sent before the page hears of the failure.
    abandon();
    tellPageFailed();
}
