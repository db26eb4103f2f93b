/*
 * Makes real exports through the process-wide recorder and checks them from outside: the file on
 * disk, the scripts sent to the page, the end signal and, for one video, its streams and frames.
 * The ffprobe and ffmpeg programs must be on the path for that one. Where the export asks for its
 * file, the answers are set up before startExport(), because that call does not return until the
 * dialog has closed.
 */
#include "VideoExport.h"
#include "VloModalAnswer.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Each stroke is a straight line of 15 points, 14000 units or about 445 pixels long. Neighbours
// are 800 units apart, which is 800 * 720 / 22600 = 25 pixels, so the lines do not run into each
// other.
std::string handwriting(int strokes)
{
    std::string text = "{\"Trace\":[";
    for (int s = 0; s < strokes; ++s) {
        const int x = 3000 + s * 800;
        text += s ? ",[" : "[";
        for (int y = 1000; y <= 15000; y += 1000)
            text += (y > 1000 ? "," : "") + std::string("{\"x\":") + std::to_string(x) +
                    ",\"y\":" + std::to_string(y) + "}";
        text += "]";
    }
    return text + "]}";
}

VideoDraw::ContentReader serving(const std::string& text, int code = 0)
{
    return [text, code](std::string& out) {
        out = text;
        return code;
    };
}

// A whole export encodes every frame: three times the bound of the test's own work.
constexpr int kExportWaitMs = 3 * VloWait::kWaitMs;

QString run(const QString& program, const QStringList& args)
{
    VloStartedProgram process;
    process.start(program, args);
    // The lambda gives the macro a function without a return value to stand in, as Qt Test's own
    // checks need; run() itself returns a string.
    [&] { VLO_VERIFY_ENDS_WITH_TIMEOUT(process, 2 * VloWait::kChildWaitMs); }();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// `seek` goes before -i, so it applies to the input: empty for the first frame, or "-sseof -0.3"
// to begin 0.3 seconds before the end. If no picture is written, the returned image is null, which
// the callers check.
QImage frame(const QString& video, const QStringList& seek, const QString& png)
{
    QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y"} + seek +
                                    QStringList{"-i", video, "-frames:v", "1", "-update", "1", png});
    return QImage(png);
}

// The limit is mid grey, so slight shades left by video compression on white paper do not count as
// ink.
int darkPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ++count;
    return count;
}

// Makes the next file dialog open on `folder`, as the last folder a person visited.
void visitLast(const QString& folder)
{
    // The dialog is never shown. Qt remembers its folder for the whole process, and
    // VloSaveFileDialog names no start folder, so the next one opens there.
    QFileDialog visited;
    visited.setOption(QFileDialog::DontUseNativeDialog);
    visited.setDirectory(folder);
}

} // namespace

class TestVideoExport : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Holds the scripts in the order they were sent, emptied before each test. The folder above is
    // shared by the tests, so they use different file names in it.
    QStringList m_scripts;

    VideoExport::PageScript recorder()
    {
        return [this](const QString& script) { m_scripts << script; };
    }

private slots:
    void init() { m_scripts.clear(); }

    void exportsAPlayableVideo()
    {
        const QString file = m_dir.filePath("replay.mp4");
        VideoExport exporter(serving(handwriting(12)), file, recorder());
        QSignalSpy ended(&exporter, &VideoExport::sigExportEnded);
        QVERIFY(exporter.startExport());
        QVERIFY(exporter.isRecording());
        // The refusal must leave the running export alone, which the checks below confirm on its
        // finished file.
        QVERIFY(!exporter.startExport()); // one export at a time
        QVERIFY(ended.wait(kExportWaitMs));
        QCOMPARE(ended.first().first().toBool(), true);
        QVERIFY(!exporter.isRecording());
        // Hiding the overlay comes last because progress still queued at the end is ignored once
        // recording is off.
        QCOMPARE(m_scripts.last(), QStringLiteral("hideExportVideoTip()"));
        QVERIFY(m_scripts.contains("setProgress(100)"));
        QVERIFY(m_scripts.first().startsWith("setProgress("));

        const QString streams =
            run("ffprobe",
                {"-v", "error", "-show_entries",
                 "stream=codec_name,width,height,r_frame_rate,sample_rate,channels", "-of", "compact", file});
        // The size is the drawing's own, and 20/1 is the rate that matches a 50 ms timer.
        QVERIFY2(streams.contains("codec_name=h264|width=530|height=720|r_frame_rate=20/1"),
                 qPrintable(streams));
        // A sound track is expected on a machine without a microphone too.
        QVERIFY2(streams.contains("codec_name=aac|sample_rate=44100|channels=2"), qPrintable(streams));

        const QImage first = frame(file, {}, m_dir.filePath("first.png"));
        QVERIFY(!first.isNull());
        // This is the blank picture queued before the drawing starts.
        QCOMPARE(darkPixels(first), 0);
        const QImage last = frame(file, {"-sseof", "-0.3"}, m_dir.filePath("last.png"));
        QVERIFY(!last.isNull());
        // Each of the 12 strokes is about 445 pixels long; asking for 300 dark pixels a stroke,
        // 3600 in all, leaves room for what compression blurs.
        QVERIFY(darkPixels(last) > 12 * 300);
    }

    void stoppingDeletesThePartialFile()
    {
        const QString file = m_dir.filePath("stopped.mp4");
        // With 200 strokes the drawing is still far from its end when the stop comes.
        VideoExport exporter(serving(handwriting(200)), file, recorder());
        QVERIFY(exporter.startExport());
        VLO_TRY_VERIFY(!m_scripts.isEmpty()); // the drawing is under way
        // The file is there during the recording, so its absence after the stop shows that it was
        // deleted and not just never made.
        QVERIFY(QFile::exists(file));
        exporter.stopExport();
        QVERIFY(!exporter.isRecording());
        QVERIFY(!QFile::exists(file));
        // The stop joined the drawing thread: whatever it reported is posted by now.
        QCoreApplication::sendPostedEvents();
        // A stop asked for by the caller sends the page nothing, and progress still in the queue
        // is dropped.
        QVERIFY(!m_scripts.contains("hideExportVideoTip()"));
    }

    void deletingWhileRecordingDeletesTheFile()
    {
        const QString file = m_dir.filePath("closed.mp4");
        auto* exporter = new VideoExport(serving(handwriting(200)), file, recorder());
        QVERIFY(exporter->startExport());
        VLO_TRY_VERIFY(!m_scripts.isEmpty()); // the drawing is under way
        delete exporter;
        QVERIFY(!QFile::exists(file));
        // The writer is free again for the next export.
        VideoExport next(serving(handwriting(1)), m_dir.filePath("next.mp4"), recorder());
        // The recorder is shared by the whole process, so this start would be refused if the
        // deleted export had left it open.
        QVERIFY(next.startExport());
        next.stopExport();
    }

    void unreadableHandwritingEndsTheExport()
    {
        const QString file = m_dir.filePath("unreadable.mp4");
        VideoExport exporter(serving("", -1), file, recorder());
        QSignalSpy ended(&exporter, &VideoExport::sigExportEnded);
        QVERIFY(exporter.startExport());
        QVERIFY(ended.wait(VloWait::kWaitMs));
        QCOMPARE(ended.first().first().toBool(), false);
        QVERIFY(!QFile::exists(file));
        // The end signal is sent before these two scripts, yet both are here: wait() returns only
        // after the slot that sent the signal has run to its end. No progress precedes them, as
        // nothing was drawn.
        QCOMPARE(m_scripts, (QStringList{"hideExportVideoTip()", "showMessage(\"export fail\")"}));
    }

    // The writer refuses a file it cannot create: the page hears why its overlay went.
    void refusedFileTellsThePage()
    {
        // The missing folder makes the recorder refuse at once, before the microphone, timer or
        // drawing has started.
        const QString file = m_dir.filePath("no such folder/replay.mp4");
        VideoExport exporter(serving(handwriting(3)), file, recorder());
        QVERIFY(!exporter.startExport());
        QVERIFY(!exporter.isRecording());
        QVERIFY(!QFile::exists(file));
        QCOMPARE(m_scripts, (QStringList{"hideExportVideoTip()", "showMessage(\"export fail\")"}));
    }

    void playerAsksForTheFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("filesWhereItOpens");
        QTest::newRow("bare name") << "chosen"
                                   << "chosen.mp4" << 0;
        // The ".1" looks like a suffix to Qt, so its default suffix alone would not be added.
        QTest::newRow("name with a dot") << "lesson 3.1"
                                         << "lesson 3.1.mp4" << 0;
        QTest::newRow("other suffix") << "replay.avi"
                                      << "replay.avi.mp4" << 0;
        // The suffix is compared without regard to case, so nothing is added to this name.
        QTest::newRow("suffix in capitals") << "REPLAY.MP4"
                                            << "REPLAY.MP4" << 0;
        // The dialog still lists the folder while the name is typed.
        QTest::newRow("opened on 3000 files") << "chosen"
                                              << "chosen.mp4" << 3000;
    }
    void playerAsksForTheFile()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(int, filesWhereItOpens);
        // Two folders keep things apart: the dialog opens on one, and the typed full path leads to
        // the other, which then holds nothing but the export.
        QTemporaryDir out;
        QTemporaryDir opensOn;
        for (int i = 0; i < filesWhereItOpens; ++i) {
            QFile file(opensOn.filePath(QStringLiteral("recording %1.mp4").arg(i)));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        visitLast(opensOn.path());
        VideoExport exporter(serving(handwriting(3)), QString(), recorder());
        QSignalSpy ended(&exporter, &VideoExport::sigExportEnded);
        QString openedOn;
        // The folder is read before the path is typed, while the dialog still shows where it
        // opened.
        VloModalAnswer answer(VloModalAnswer::inspectThen(
            [&openedOn](QWidget* window) {
                if (auto* dialog = qobject_cast<QFileDialog*>(window))
                    openedOn = dialog->directory().path();
            },
            VloModalAnswer::saveFileAs(out.filePath(typed))));
        QVERIFY(exporter.startExport());
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        QCOMPARE(openedOn, opensOn.path());
        QCOMPARE(exporter.outputFile(), out.filePath(written));
        QVERIFY(ended.wait(kExportWaitMs));
        QCOMPARE(ended.first().first().toBool(), true);
        // Just one file may exist; a second one under the typed name would mean that the dialog
        // and the recorder used different names.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files), QStringList{written});
    }

    // "old 3.1" names the existing "old 3.1.mp4": the dialog asks before replacing it.
    void replacingAFileIsAskedFirst()
    {
        QTemporaryDir out;
        QFile old(out.filePath("old 3.1.mp4"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("kept");
        old.close();
        VideoExport exporter(serving(handwriting(3)), QString(), recorder());
        // One startExport() call brings up three things to answer: the save dialog, the question
        // about replacing, and the save dialog again, which stays open after "No" and is closed
        // with Escape.
        VloModalAnswer typed(VloModalAnswer::saveFileAs(out.filePath("old 3.1")));
        QString question;
        VloModalAnswer refused(VloModalAnswer::inspectThen(
            [&question](QWidget* window) {
                if (auto* box = qobject_cast<QMessageBox*>(window))
                    question = box->text();
            },
            VloModalAnswer::clickButton("No")));
        VloModalAnswer cancelled(VloModalAnswer::pressKey(Qt::Key_Escape));
        QVERIFY(!exporter.startExport());
        QVERIFY2(typed.done(), qPrintable(typed.failure()));
        QVERIFY2(refused.done(), qPrintable(refused.failure()));
        QVERIFY2(cancelled.done(), qPrintable(cancelled.failure()));
        // The question must name the file with its suffix, since that is the one that would be
        // overwritten.
        QVERIFY2(question.contains("old 3.1.mp4"), qPrintable(question));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("kept"));
        // Cancelling is not a failure, so the overlay goes without a message.
        QCOMPARE(m_scripts, QStringList{"hideExportVideoTip()"});
    }

    void cancelledDialogHidesTheOverlay()
    {
        VideoExport exporter(serving(handwriting(3)), QString(), recorder());
        VloModalAnswer answer(VloModalAnswer::pressKey(Qt::Key_Escape));
        // An empty name ends the start before the drawing is created or the recorder is opened.
        QVERIFY(!exporter.startExport());
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        QVERIFY(!exporter.isRecording());
        QCOMPARE(m_scripts, QStringList{"hideExportVideoTip()"});
    }
};

QTEST_MAIN(TestVideoExport)
#include "tst_videoexport.moc"
