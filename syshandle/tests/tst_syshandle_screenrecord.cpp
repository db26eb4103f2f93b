#include "MediaProbe.h"
#include "VloScreenRecorder.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

// Records the test's own X server with the real recorder library and reads the file back.
class TestScreenRecord : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // No sound server: the recording gets its silent sound track.
        qputenv("PULSE_SERVER", "unix:" + m_dir.filePath(QStringLiteral("no-server")).toUtf8());
    }

    void pausedTimeIsLeftOut()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        const RECT area{screen.left(), screen.top(), screen.left() + screen.width(),
                        screen.top() + screen.height()};
        const QString path = m_dir.filePath(QStringLiteral("20240301093000.mp4"));
        VloScreenRecorder* recorder = VloScreenRecorder::instance();

        // The file's length is the time the recorder ran, which a busy machine stretches past
        // the seconds asked for: measure it on both sides of the calls.
        QElapsedTimer outside;
        QElapsedTimer inside;
        outside.start();
        QVERIFY(recorder->startRecord(path, area, 15));
        inside.start();
        QVERIFY(recorder->isRecord());
        // The parts' lengths are what the file's length is checked against.
        QTest::qWait(1000);
        qint64 insideMs = inside.elapsed();
        QVERIFY(recorder->suspendRecord());
        qint64 outsideMs = outside.elapsed();
        QTest::qWait(1000);
        outside.start();
        QVERIFY(recorder->ResumeRecord());
        inside.start();
        QTest::qWait(1000);
        insideMs += inside.elapsed();
        QVERIFY(recorder->stopRecord());
        outsideMs += outside.elapsed();
        QVERIFY(!recorder->isRecord());
        QCOMPARE(recorder->getFileName(), path);

        const MediaProbe probe = MediaProbe::read(path);
        QVERIFY(probe.ok);
        const MediaProbe::Stream* video = probe.first(QStringLiteral("video"));
        QVERIFY(video);
        QCOMPARE(video->codec, QStringLiteral("h264"));
        QCOMPARE(video->width, screen.width());
        QCOMPARE(video->height, screen.height());
        const MediaProbe::Stream* audio = probe.first(QStringLiteral("audio"));
        QVERIFY(audio);
        QCOMPARE(audio->codec, QStringLiteral("aac"));
        // Three seconds with one of them paused: the paused second is left out.
        QVERIFY2(probe.seconds > insideMs / 1000.0 - 0.5 && probe.seconds < outsideMs / 1000.0 + 0.7,
                 qPrintable(QStringLiteral("%1 s recorded, %2 to %3 s running")
                                .arg(probe.seconds)
                                .arg(insideMs / 1000.0)
                                .arg(outsideMs / 1000.0)));
    }
};

QTEST_MAIN(TestScreenRecord)
#include "tst_syshandle_screenrecord.moc"
