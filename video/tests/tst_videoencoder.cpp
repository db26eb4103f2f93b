/*
 * Drives the process-wide recorder through startRecord, the append functions and endRecord, and
 * judges it by the returned codes and by what MediaProbe reads from the finished file. A probe is
 * made only after endRecord, since the file is complete only once it is closed. One recording can
 * be open at a time, so a test that stops half-way is closed by cleanup. The output files share
 * one temporary folder, and the picture rate is set again before each test.
 */
#include "MediaProbe.h"
#include "TestPictures.h"
#include "VideoEncoder.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using namespace TestPictures;

namespace {

// Fills all three channels with one value, so the channel order does not matter, and packs the
// rows without padding: 2 by 2 pixels take 12 bytes. A grey above 127 keeps its bits through the
// cast to char.
QByteArray bgr24(int width, int height, quint8 grey)
{
    return QByteArray(width * height * 3, static_cast<char>(grey));
}

} // namespace

class TestVideoEncoder : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void startCodes_data();
    void startCodes();
    void protocolLookingNameStaysLocalFile();
    void secondStartWhileOpenIsRefused();
    void containerFollowsExtension_data();
    void containerFollowsExtension();
    void timeDifferenceOutsideRecordingIsZero();
    void appendsOutsideRecordingFail();
    void pictureOfAnotherSizeIsRefused();
    void bgrPicturesAreScaledAndRepeated();
    void soundBlocksFillTheSoundTrack();

private:
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Lives as long as the test object, so files of earlier tests are still there. Several tests
    // write clip.mp4 again, and second.mp4 must not be used elsewhere, because one test checks
    // that it does not exist.
    QTemporaryDir m_dir;
};

void TestVideoEncoder::init()
{
    // A failure here returns from init, and Qt Test then skips the test function.
    QVERIFY(m_dir.isValid());
    setVideoRate(20);
}

void TestVideoEncoder::cleanup()
{
    // A failed test must not leave the process-wide output open for the next one.
    endRecord();
}

void TestVideoEncoder::startCodes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("nullName");
    QTest::addColumn<int>("code");

    QTest::newRow("no name") << QString() << true << -1006;
    // The name is empty in both of the first rows; nullName alone decides whether startRecord gets
    // a null pointer or an empty string.
    QTest::newRow("empty name") << QString() << false << -1006;
    QTest::newRow("unknown extension") << "clip.nosuchformat" << false << -1000;
    QTest::newRow("no extension") << "clip" << false << -1000;
    // The extension is a known one, so this row tells a path that cannot be opened from an unknown
    // format.
    QTest::newRow("folder missing") << "missing/folder/clip.mp4" << false << -1007;
    QTest::newRow("mp4") << "clip.mp4" << false << 0;
}

void TestVideoEncoder::startCodes()
{
    QFETCH(QString, name);
    QFETCH(bool, nullName);
    QFETCH(int, code);

    // An empty name is not joined to the folder, since that would give the folder's own path. An
    // empty QByteArray still points to a terminating zero, so the second row passes a real empty
    // string, not null.
    const QByteArray file = name.isEmpty() ? QByteArray() : path(name).toUtf8();
    QCOMPARE(startRecord(nullName ? nullptr : file.constData(), kWidth, kHeight), code);
    if (code != 0) {
        // Nothing stays open: the next start succeeds.
        QCOMPARE(startRecord(path("after.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    }
    endRecord();
    // No picture or sound was added, yet the closed file must be readable. After a refused name it
    // is after.mp4 that is probed.
    QVERIFY(MediaProbe(path(code == 0 ? name : "after.mp4")).ok());
}

void TestVideoEncoder::protocolLookingNameStaysLocalFile()
{
    // The name under test is relative, so the working folder moves into the temporary one. The
    // recording is closed and the folder put back before the result is compared, because a failing
    // QCOMPARE returns at once.
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    // FFmpeg would read "pipe:" as its pipe protocol and write to a descriptor.
    const int ret = startRecord("pipe:clip.mp4", kWidth, kHeight);
    endRecord();
    QDir::setCurrent(previous);
    QCOMPARE(ret, 0);
    QVERIFY(QFileInfo(path("pipe:clip.mp4")).isFile());
}

void TestVideoEncoder::secondStartWhileOpenIsRefused()
{
    QCOMPARE(startRecord(path("first.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    // The refusal must leave the first recording usable, which the picture appended next and the
    // frame count at the end prove.
    QCOMPARE(startRecord(path("second.mp4").toUtf8().constData(), kWidth, kHeight), -1000);
    QImage picture = handwriting(5);
    QVERIFY(appendImage2(picture.constBits(), kWidth, kHeight) >= 0);
    endRecord();
    QVERIFY(!QFileInfo::exists(path("second.mp4")));
    const MediaProbe probe(path("first.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    // The probe gives the count as a JSON string, so it is compared as text.
    QCOMPARE(probe.stream("video").value("nb_read_frames").toString(), QString("1"));
}

void TestVideoEncoder::containerFollowsExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("streams");

    QTest::newRow("mp4") << "clip.mp4"
                         << "mov,mp4,m4a,3gp,3g2,mj2" << 2;
    QTest::newRow("matroska") << "clip.mkv"
                              << "matroska,webm" << 2;
    // A raw H.264 file has no container that could hold sound, hence one stream and no appendAudio
    // calls below.
    QTest::newRow("raw h264, no sound") << "clip.h264"
                                        << "h264" << 1;
}

void TestVideoEncoder::containerFollowsExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(int, streams);

    QCOMPARE(startRecord(path(name).toUtf8().constData(), kWidth, kHeight), 0);
    const QImage picture = handwriting(10);
    // One sound block: 1024 samples of 2 channels at 2 bytes each are 4096 bytes.
    const QByteArray block(4096, 0);
    for (int i = 0; i < 5; ++i) {
        QVERIFY(appendImage2(picture.constBits(), kWidth, kHeight) >= 0);
        if (streams == 2)
            QVERIFY(appendAudio(reinterpret_cast<const unsigned char*>(block.constData())) >= 0);
    }
    endRecord();

    const MediaProbe probe(path(name));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    QCOMPARE(probe.formatName(), format);
    QCOMPARE(probe.streamCount(), streams);
    QCOMPARE(probe.stream("video").value("codec_name").toString(), QString("h264"));
    if (streams == 2)
        QCOMPARE(probe.stream("audio").value("codec_name").toString(), QString("aac"));
}

void TestVideoEncoder::timeDifferenceOutsideRecordingIsZero()
{
    QCOMPARE(getTimeDifference(), 0.0f);
    QCOMPARE(startRecord(path("clip.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    const QImage picture = handwriting(10);
    // Video only: the sound stream has no packet yet, video time runs ahead of it.
    for (int i = 0; i < 20; ++i)
        appendImage2(picture.constBits(), kWidth, kHeight);
    // Twenty pictures at the rate of 20 come to about one second, so half a second leaves a wide
    // margin.
    QVERIFY(getTimeDifference() > 0.5f);
    endRecord();
    // The lead of the video must not outlast the recording.
    QCOMPARE(getTimeDifference(), 0.0f);
}

void TestVideoEncoder::appendsOutsideRecordingFail()
{
    const QImage picture = handwriting(1);
    const QByteArray block(4096, 0);
    // The buffers here are valid and of full size, so only the absent recording can cause the
    // failures. Sound has a code of its own.
    QCOMPARE(appendImage2(picture.constBits(), kWidth, kHeight), -1040);
    const QByteArray bgr = bgr24(kWidth, kHeight, 0);
    QCOMPARE(appendBGR24(reinterpret_cast<const unsigned char*>(bgr.constData()), kWidth, kHeight), -1040);
    QCOMPARE(appendAudio(reinterpret_cast<const unsigned char*>(block.constData())), -1043);
}

void TestVideoEncoder::pictureOfAnotherSizeIsRefused()
{
    QCOMPARE(startRecord(path("clip.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    // The pixels are never filled, which does not matter as long as the size is refused before
    // they are read. Unlike appendBGR24, appendImage2 does not scale.
    const QImage small(kWidth / 2, kHeight / 2, QImage::Format_RGB32);
    QCOMPARE(appendImage2(small.constBits(), small.width(), small.height()), -1030);
    QCOMPARE(appendImage2(nullptr, kWidth, kHeight), -1030);
    endRecord();
}

void TestVideoEncoder::bgrPicturesAreScaledAndRepeated()
{
    QCOMPARE(startRecord(path("clip.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    // Null asks for the last picture again, and no picture has been appended yet.
    QCOMPARE(appendBGR24(nullptr, kWidth, kHeight), -1050);

    // Half-size 24-bit pictures, scaled to the recording size; rows of width * 3 bytes with an
    // odd width show the rows are not padded.
    const int width = 265;
    // A row takes 265 * 3 = 795 bytes. Reading rows aligned to 4 bytes would step 796 and drift by
    // one byte a row.
    const int height = 360;
    const QByteArray dark = bgr24(width, height, 20);
    const QByteArray light = bgr24(width, height, 220);
    for (int i = 0; i < 3; ++i)
        QVERIFY(appendBGR24(reinterpret_cast<const unsigned char*>(dark.constData()), width, height) >= 0);
    QVERIFY(appendBGR24(reinterpret_cast<const unsigned char*>(light.constData()), width, height) >= 0);
    // Null: the last picture once more.
    QVERIFY(appendBGR24(nullptr, width, height) >= 0);
    endRecord();

    const MediaProbe probe(path("clip.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    const QJsonObject video = probe.stream("video");
    QCOMPARE(video.value("width").toInt(), kWidth);
    QCOMPARE(video.value("height").toInt(), kHeight);
    const QVector<int> lumas = probe.frameLumas();
    // Three dark pictures, one light one and its repeat.
    QCOMPARE(lumas.size(), 5);
    for (int i = 0; i < 5; ++i) {
        const int expected = i < 3 ? 20 : 220;
        // The tolerance covers colour conversion and lossy compression and is far smaller than the
        // step from 20 to 220.
        QVERIFY2(qAbs(lumas[i] - expected) <= 6,
                 qPrintable(QString("frame %1 luma %2").arg(i).arg(lumas[i])));
    }
}

void TestVideoEncoder::soundBlocksFillTheSoundTrack()
{
    QCOMPARE(startRecord(path("clip.mp4").toUtf8().constData(), kWidth, kHeight), 0);
    const int blocks = 86; // about 2 s
    // 86 * 1024 / 44100 is about 1.997 s. The extra 0.01 s, some 441 samples, keeps the last block
    // from running past the end of the buffer.
    const QByteArray pcm = sine(blocks * 1024 / 44100.0 + 0.01, 440, 880);
    for (int i = 0; i < blocks; ++i) {
        const int ret = appendAudio(reinterpret_cast<const unsigned char*>(pcm.constData()) + i * 4096);
        QVERIFY2(ret == 0 || ret == 1, qPrintable(QString::number(ret)));
    }
    endRecord();

    // One block lasts about 0.023 s, so the 0.01 s tolerance below would not hide a lost last
    // block.
    const MediaProbe probe(path("clip.mp4"));
    QVERIFY2(probe.ok(), qPrintable(probe.error()));
    const QJsonObject audio = probe.stream("audio");
    QCOMPARE(audio.value("codec_name").toString(), QString("aac"));
    QCOMPARE(audio.value("sample_rate").toString(), QString("44100"));
    QCOMPARE(audio.value("channels").toInt(), 2);
    // Every block is in the file, the last one too (the encoder holds one back until drained).
    QVERIFY2(qAbs(probe.duration("audio") - blocks * 1024 / 44100.0) < 0.01,
             qPrintable(QString::number(probe.duration("audio"))));
}

QTEST_GUILESS_MAIN(TestVideoEncoder)
#include "tst_videoencoder.moc"
