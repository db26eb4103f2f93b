#include "MediaProbe.h"
#include "VloAppDir.h"
#include "VloModalAnswer.h"
#include "VloScreenRecording.h"
#include "VloShowFile.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

// Records the test's own X server with the real recorder into the application folder; the
// file manager is replaced by a list of the paths it was asked to show.
class tst_VloScreenRecording : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void recordingWithAPauseIsShown();
    void cancelShowsNothing();
    void withoutFileManagerATipNamesTheFolder();
    void cleanup();

private:
    // Answers the question after the stop with `button`; returns its text.
    QString stopAndAnswer(VloScreenRecording& recording, const QString& button);
    QStringList recordings() const;
    QStringList tips() const;

    QTemporaryDir m_appDir;
    QWidget m_window;
    QStringList m_shown;
    bool m_fileManagerShows = true;
};

void tst_VloScreenRecording::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    // No sound server: the recording gets its silent sound track.
    qputenv("PULSE_SERVER", "unix:" + m_appDir.filePath(QStringLiteral("no-server")).toUtf8());
    VloShowFile::setHandler([this](const QString& path) { return m_shown << path, m_fileManagerShows; });
    m_window.resize(800, 600);
    m_window.show();
}

void tst_VloScreenRecording::cleanupTestCase()
{
    VloShowFile::setHandler({});
    VloAppDir::setOverride(QString());
}

QString tst_VloScreenRecording::stopAndAnswer(VloScreenRecording& recording, const QString& button)
{
    QString asked;
    VloModalAnswer box(VloModalAnswer::inspectThen(
        [&asked](QWidget* window) {
            if (auto* label = window->findChild<QLabel*>("tiplabel"))
                asked = label->text();
        },
        VloModalAnswer::clickButton(button)));
    recording.stop();
    return box.done() ? asked : box.failure();
}

void tst_VloScreenRecording::cleanup()
{
    m_fileManagerShows = true;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

QStringList tst_VloScreenRecording::tips() const
{
    QStringList texts;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        texts << QString(tip->kind() ? "red: " : "white: ") + tip->text();
    return texts;
}

QStringList tst_VloScreenRecording::recordings() const
{
    return QDir(m_appDir.filePath("record")).entryList(QDir::Files, QDir::Name);
}

void tst_VloScreenRecording::recordingWithAPauseIsShown()
{
    m_shown.clear();
    VloScreenRecording recording(&m_window);
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    // The file's length is the time the recording ran, which a busy machine stretches past the
    // seconds asked for: each part is measured on both sides of the calls that bound it.
    QElapsedTimer outside;
    QElapsedTimer inside;
    outside.start();
    recording.start();
    inside.start();
    // The parts' lengths are what the file's length is checked against.
    QTest::qWait(1000);
    qint64 insideMs = inside.elapsed();
    recording.pause();
    qint64 outsideMs = outside.elapsed();
    QElapsedTimer pause;
    pause.start();
    QTest::qWait(1000);
    const qint64 pausedMs = pause.elapsed();
    outside.start();
    recording.resume();
    inside.start();
    QTest::qWait(1000);
    insideMs += inside.elapsed();
    QCOMPARE(stopAndAnswer(recording, "okBtn"), QStringLiteral("record finished"));
    outsideMs += outside.elapsed();

    const QStringList files = recordings();
    QCOMPARE(files.size(), 1);
    QVERIFY2(QRegularExpression("^\\d{14}\\.mp4$").match(files.first()).hasMatch(),
             qPrintable(files.first()));
    const QDateTime started = QDateTime::fromString(files.first().left(14), QStringLiteral("yyyyMMddhhmmss"));
    QVERIFY(started >= before && started <= QDateTime::currentDateTime());
    const QString path = VloAppDir::path() + "/record/" + files.first();
    QCOMPARE(m_shown, QStringList{path});
    QCOMPARE(tips(), QStringList{});

    const MediaProbe probe = MediaProbe::read(path);
    QVERIFY(probe.ok);
    const MediaProbe::Stream* video = probe.first(QStringLiteral("video"));
    QVERIFY(video);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QCOMPARE(QSize(video->width, video->height), screen.size());
    // As long as the recorded parts, without the pause, which is longer than the margin above.
    const double paused = pausedMs / 1000.0;
    const QString seen = QString("%1 s of video, %2 to %3 s recorded, %4 s paused")
                             .arg(probe.seconds)
                             .arg(insideMs / 1000.0)
                             .arg(outsideMs / 1000.0)
                             .arg(paused);
    QVERIFY2(paused > 0.7, qPrintable(seen));
    QVERIFY2(probe.seconds > insideMs / 1000.0 - 0.5 && probe.seconds < outsideMs / 1000.0 + 0.7,
             qPrintable(seen));
}

void tst_VloScreenRecording::cancelShowsNothing()
{
    m_shown.clear();
    // A recording is named after the second it starts in: one in a second no file has yet.
    VLO_TRY_VERIFY(!recordings().contains(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".mp4")));
    const int before = recordings().size();
    VloScreenRecording recording(&m_window);
    recording.start();
    // Half a second recorded, so that the file has frames.
    QTest::qWait(500);
    QCOMPARE(stopAndAnswer(recording, "cancelBtn"), QStringLiteral("record finished"));
    QCOMPARE(recordings().size(), before + 1);
    QCOMPARE(m_shown, QStringList{});
    QCOMPARE(tips(), QStringList{});
}

void tst_VloScreenRecording::withoutFileManagerATipNamesTheFolder()
{
    m_shown.clear();
    m_fileManagerShows = false;
    VLO_TRY_VERIFY(!recordings().contains(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss")) + QStringLiteral(".mp4")));
    VloScreenRecording recording(&m_window);
    recording.start();
    // Half a second recorded, so that the file has frames.
    QTest::qWait(500);
    QCOMPARE(stopAndAnswer(recording, "okBtn"), QStringLiteral("record finished"));
    QCOMPARE(m_shown.size(), 1);
    QVERIFY(QFile::exists(m_shown.first()));
    QCOMPARE(tips(),
             QStringList{"white: The recording is saved in the folder " + VloAppDir::path() + "/record"});
}

QTEST_MAIN(tst_VloScreenRecording)
#include "tst_VloScreenRecording.moc"
