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

        QVERIFY(recorder->startRecord(path, area, 15));
        QVERIFY(recorder->isRecord());
        QTest::qWait(1000);
        QVERIFY(recorder->suspendRecord());
        QTest::qWait(1000);
        QVERIFY(recorder->ResumeRecord());
        QTest::qWait(1000);
        QVERIFY(recorder->stopRecord());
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
        // Three seconds with one of them paused.
        QVERIFY2(probe.seconds > 1.5 && probe.seconds < 2.7, qPrintable(QString::number(probe.seconds)));
    }
};

QTEST_MAIN(TestScreenRecord)
#include "tst_syshandle_screenrecord.moc"
