#include "MediaProbe.h"
#include "RecordImage.h"
#include "TestPictures.h"
#include "VloWait.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <ctime>

using namespace TestPictures;

namespace {

constexpr int kRate = 20;
// 50 ms of stereo 16-bit sound at 44100 Hz: what arrives per picture at 20 pictures a second.
constexpr double kTick = 0.05;

RecordImage* writer()
{
    return RecordImage::instance();
}

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// Letters of a script stand for one-colour pictures, "+" for addImageInsertCount.
QColor colourOf(QChar letter)
{
    switch (letter.toLatin1()) {
    case 'A':
        return Qt::black;
    case 'B':
        return Qt::white;
    default:
        return QColor(128, 128, 128);
    }
}

// Grey levels of the colours above, back to their letters.
QChar letterOf(int luma)
{
    if (luma < 64)
        return 'A';
    if (luma > 192)
        return 'B';
    return 'C';
}

} // namespace

class TestRecordImage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void writesPicturesAndSound();
    void recordingWithoutSoundHasSilentTrack();
    void repeatedPictures_data();
    void repeatedPictures();
    void queueHoldsAtMost21Pictures();
    void coverKeepsVideoLevelWithSound();
    void coverTheEncoderRefusesEndsTheRecording();
    void newRecordingHasNoPictureOfThePreviousOne();
    void startCodes_data();
    void startCodes();
    void secondStartWhileRecordingIsRefused();
    void endWithoutRecordingReturnsAtOnce();
    void endRunsNoEventLoop();
    void idleWorkerDoesNotSpin();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }
    int start(const QString& name)
    {
        return writer()->startRecordVideo(path(name).toStdString(), kWidth, kHeight, true, kRate);
    }
    // Waits for room as a caller that drops nothing would, then queues the picture.
    bool queue(QImage* picture);

    QTemporaryDir m_dir;
};

void TestRecordImage::init()
{
    QVERIFY(m_dir.isValid());
}

void TestRecordImage::cleanup()
{
    writer()->endRecordVideo();
    writer()->clearMakeVideoData();
}

bool TestRecordImage::queue(QImage* picture)
{
    QDeadlineTimer deadline(VloWait::kWaitMs);
    while (!writer()->isAddImageToCache()) {
        if (deadline.hasExpired()) {
            delete picture;
            return false;
        }
        QThread::msleep(1);
    }
    writer()->addpendVideoImage(picture);
    return true;
}

void TestRecordImage::writesPicturesAndSound()
{
    QSignalSpy finished(writer(), &RecordImage::sigRecordFinished);
    QCOMPARE(start("clip.mp4"), 0);
    // Two seconds: a picture and 50 ms of sound at a time, as an export feeds the writer. The
    // sound runs two pictures ahead: a worker that finds the video ahead and the buffer short
    // writes silence, and as the sound encoder holds blocks back the worker reads past the
    // video's time; with the sound only just in step, a slow test thread (a sanitizer build)
    // left gaps in the tones.
    constexpr int kAhead = 2;
    for (int i = 0; i < kAhead; ++i)
        writer()->appendVideoAudio(sine(kTick, 440, 880, qint64(i) * 2205));
    for (int i = 0; i < 40; ++i) {
        QVERIFY(queue(new QImage(handwriting(i * 3))));
        writer()->appendVideoAudio(sine(kTick, 440, 880, qint64(i + kAhead) * 2205));
    }
    writer()->endRecordVideo();
    VLO_TRY_COMPARE(finished.count(), 1);

    const MediaProbe probe(path("clip.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QCOMPARE(probe.formatName(), QString("mov,mp4,m4a,3gp,3g2,mj2"));
    const QJsonObject video = probe.stream("video");
    QCOMPARE(video.value("codec_name").toString(), QString("h264"));
    QCOMPARE(video.value("width").toInt(), kWidth);
    QCOMPARE(video.value("height").toInt(), kHeight);
    QCOMPARE(video.value("pix_fmt").toString(), QString("yuv420p"));
    QCOMPARE(video.value("r_frame_rate").toString(), QString("20/1"));
    QCOMPARE(video.value("nb_read_frames").toString(), QString("40"));
    const QJsonObject audio = probe.stream("audio");
    QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
    QCOMPARE(audio.value("sample_rate").toString(), QString("44100"));
    QCOMPARE(audio.value("channels").toInt(), 2);
    QVERIFY2(qAbs(probe.duration("video") - 2.0) < 0.01,
             qPrintable(QString::number(probe.duration("video"))));
    QVERIFY2(
        qAbs(probe.duration("audio") - probe.duration("video")) < 0.1,
        qPrintable(QString("audio %1 video %2").arg(probe.duration("audio")).arg(probe.duration("video"))));

    // The channels keep their tones: 440 Hz left, 880 Hz right (two sign changes a period).
    const QVector<qint16> sound = probe.decodedSound();
    const int from = 11025;
    const int to = from + 44100;
    QVERIFY(sound.size() >= 2 * to);
    const int left = zeroCrossings(sound, 0, from, to);
    const int right = zeroCrossings(sound, 1, from, to);
    QVERIFY2(qAbs(left - 880) <= 10, qPrintable(QString::number(left)));
    QVERIFY2(qAbs(right - 1760) <= 10, qPrintable(QString::number(right)));
}

void TestRecordImage::recordingWithoutSoundHasSilentTrack()
{
    // Sound from before the start is not part of the recording.
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    QCOMPARE(start("silent.mp4"), 0);
    for (int i = 0; i < 20; ++i)
        QVERIFY(queue(new QImage(handwriting(i))));
    // Half a second of recording: its length follows the clock, and the checks below want more
    // than a frame or two.
    QTest::qWait(500);
    writer()->endRecordVideo();

    const MediaProbe probe(path("silent.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QCOMPARE(probe.stream("audio").value("codec_name").toString(), QString("aac"));
    const double video = probe.duration("video");
    QVERIFY2(video >= 0.5, qPrintable(QString::number(video)));
    QVERIFY2(qAbs(probe.duration("audio") - video) < 0.1,
             qPrintable(QString("audio %1 video %2").arg(probe.duration("audio")).arg(video)));
    const QVector<qint16> sound = probe.decodedSound();
    QVERIFY(!sound.isEmpty());
    const auto loudest =
        std::max_element(sound.begin(), sound.end(), [](qint16 a, qint16 b) { return qAbs(a) < qAbs(b); });
    QVERIFY2(qAbs(*loudest) <= 2, qPrintable(QString::number(*loudest)));
}

void TestRecordImage::repeatedPictures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("frames");

    QTest::newRow("three repeats before the first picture") << "+++A"
                                                            << "AAAA";
    QTest::newRow("repeat of the newest picture") << "AB+C"
                                                  << "ABBC";
    QTest::newRow("repeats of the held last picture") << "AB++"
                                                      << "ABBB";
    QTest::newRow("both") << "+++AB+C"
                          << "AAAABBC";
}

void TestRecordImage::repeatedPictures()
{
    QFETCH(QString, script);
    QFETCH(QString, frames);

    QCOMPARE(start("repeats.mp4"), 0);
    // More sound than pictures: nothing queued is dropped when the recording ends.
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    for (QChar step : script) {
        if (step == '+')
            writer()->addImageInsertCount();
        else
            QVERIFY(queue(solid(colourOf(step))));
    }
    writer()->endRecordVideo();

    const MediaProbe probe(path("repeats.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QString written;
    for (int luma : probe.frameLumas())
        written += letterOf(luma);
    QCOMPARE(written, frames);
}

void TestRecordImage::queueHoldsAtMost21Pictures()
{
    // While idle nothing consumes the queue, so its length is exact.
    for (int i = 0; i < 20; ++i) {
        QVERIFY(writer()->isAddImageToCache());
        writer()->addpendVideoImage(solid(Qt::red));
    }
    QVERIFY(writer()->isAddImageToCache());
    writer()->addpendVideoImage(solid(Qt::red));
    QVERIFY(!writer()->isAddImageToCache());
    writer()->clearMakeVideoData();
    QVERIFY(writer()->isAddImageToCache());
}

void TestRecordImage::coverKeepsVideoLevelWithSound()
{
    QCOMPARE(start("cover.mp4"), 0);
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    // Another pixel format than the encoder reads: the writer converts it.
    const QImage cover = *std::unique_ptr<QImage>(solid(colourOf('C'), QImage::Format_RGB888));
    writer()->setVideoCoverImage(&cover);
    writer()->endRecordVideo();

    const MediaProbe probe(path("cover.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    const double video = probe.duration("video");
    QVERIFY2(qAbs(video - 1.0) < 0.1, qPrintable(QString::number(video)));
    QVERIFY2(qAbs(probe.duration("audio") - video) < 0.1,
             qPrintable(QString::number(probe.duration("audio"))));
    const QVector<int> lumas = probe.frameLumas();
    QVERIFY(!lumas.isEmpty());
    for (int luma : lumas)
        QCOMPARE(letterOf(luma), QChar('C'));
}

void TestRecordImage::coverTheEncoderRefusesEndsTheRecording()
{
    QCOMPARE(start("smallcover.mp4"), 0);
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    QVERIFY(queue(solid(colourOf('B'))));
    // A cover of another size never reaches the encoder; waiting for it to fill the video up
    // to the sound would never end.
    const QImage cover(kWidth / 2, kHeight / 2, QImage::Format_RGB32);
    writer()->setVideoCoverImage(&cover);
    writer()->endRecordVideo();

    const MediaProbe probe(path("smallcover.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QCOMPARE(probe.stream("video").value("nb_read_frames").toString(), QString("1"));
}

void TestRecordImage::newRecordingHasNoPictureOfThePreviousOne()
{
    QCOMPARE(start("first.mp4"), 0);
    for (int i = 0; i < 21; ++i)
        writer()->addpendVideoImage(solid(colourOf('A')));
    writer()->addImageInsertCount();
    writer()->endRecordVideo();
    QVERIFY(writer()->isAddImageToCache());

    QCOMPARE(start("second.mp4"), 0);
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    for (int i = 0; i < 5; ++i)
        QVERIFY(queue(solid(colourOf('B'))));
    writer()->endRecordVideo();

    const MediaProbe probe(path("second.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QString written;
    for (int luma : probe.frameLumas())
        written += letterOf(luma);
    QCOMPARE(written, QString("BBBBB"));
}

void TestRecordImage::startCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");

    QTest::newRow("empty name") << QString() << -1006;
    QTest::newRow("unknown extension") << "clip.nosuchformat" << -1000;
    QTest::newRow("folder missing") << "missing/clip.mp4" << -1007;
}

void TestRecordImage::startCodes()
{
    QFETCH(QString, name);
    QFETCH(int, code);

    QSignalSpy finished(writer(), &RecordImage::sigRecordFinished);
    const std::string file = name.isEmpty() ? std::string() : path(name).toStdString();
    QCOMPARE(writer()->startRecordVideo(file, kWidth, kHeight, true, kRate), code);
    // Still idle: ending does nothing and a good start follows.
    writer()->endRecordVideo();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
    QCOMPARE(start("after.mp4"), 0);
}

void TestRecordImage::secondStartWhileRecordingIsRefused()
{
    QCOMPARE(start("running.mp4"), 0);
    QCOMPARE(start("refused.mp4"), -1000);
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    QVERIFY(queue(solid(colourOf('B'))));
    writer()->endRecordVideo();
    QVERIFY(!QFileInfo::exists(path("refused.mp4")));
    QCOMPARE(MediaProbe(path("running.mp4")).stream("video").value("nb_read_frames").toString(),
             QString("1"));
}

void TestRecordImage::endWithoutRecordingReturnsAtOnce()
{
    // It returns (one that waited for a recording would never), and reports no recording.
    QSignalSpy finished(writer(), &RecordImage::sigRecordFinished);
    writer()->endRecordVideo();
    QCoreApplication::processEvents();
    QCOMPARE(finished.count(), 0);
}

void TestRecordImage::endRunsNoEventLoop()
{
    QSignalSpy finished(writer(), &RecordImage::sigRecordFinished);
    QCOMPARE(start("clip.mp4"), 0);
    writer()->appendVideoAudio(sine(1.0, 440, 880));
    QVERIFY(queue(new QImage(handwriting(3))));

    // An event pending on the caller's thread, such as a deferred deletion of the caller
    // itself, must not run inside endRecordVideo.
    bool ran = false;
    QTimer::singleShot(0, this, [&ran] { ran = true; });
    writer()->endRecordVideo();
    QVERIFY(!ran);
    VLO_TRY_VERIFY(ran);
    VLO_TRY_COMPARE(finished.count(), 1);
}

void TestRecordImage::idleWorkerDoesNotSpin()
{
    QCOMPARE(start("idle.mp4"), 0);
    // Nothing queued, then the last picture held for its successor: both leave the worker
    // nothing to do. A spinning worker would use about a second of processor time here.
    double before = processCpuSeconds();
    QTest::qWait(1000);
    QVERIFY2(processCpuSeconds() - before < 0.3, qPrintable(QString::number(processCpuSeconds() - before)));

    QVERIFY(queue(new QImage(handwriting(3))));
    QTest::qWait(200);
    before = processCpuSeconds();
    QTest::qWait(1000);
    QVERIFY2(processCpuSeconds() - before < 0.3, qPrintable(QString::number(processCpuSeconds() - before)));
    writer()->endRecordVideo();
}

QTEST_GUILESS_MAIN(TestRecordImage)
#include "tst_recordimage.moc"
