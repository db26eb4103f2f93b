#include "DecoderProcesses.h"
#include "PictureFiles.h"
#include "VloBoardLesson.h"
#include "VloBoardPinger.h"
#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloWindowPing.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <signal.h>
#include <unistd.h>

// The classroom program on the test's X server while pictures are being decoded: a picture that
// costs its decoder a second or more, inserted with the picture button; a decoder stopped in the middle
// of a picture; a burst of wheel steps on a large picture. All the while the board answers every
// _NET_WM_PING within 300 ms, as a window manager asks before it calls a window "not
// responding"; the pings come from a thread and a connection to the X server of their own.
class tst_ClassroomPictureDecodeFreeze : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void boardAnswersWhilePicturesDecode();

private:
    // The decoders of `program` that have used processor time since `seen`, which then holds the
    // decoders' times now: those busy with a picture, as an idle decoder sleeps in a read.
    static QList<qint64> busyDecoders(qint64 program, QHash<qint64, qint64>& seen);
    int logLinesAbout(const QString& file) const;

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("picture_decode_")};
};

namespace {

// The longest a ping may wait for the board's answer: the board's 300 ms, and what a busy machine
// may add to any moment of its GUI thread's own (waiting for a processor behind the load). A board
// that decoded on its GUI thread would stall for the decode's second or more.
constexpr qint64 kAnswerBoundMs = 300 + VloWait::kPaintSlackMs;
// The least processor time a costly picture takes its decoder: many times a small picture's.
constexpr qint64 kCostlyMs = 250;
// A ping unanswered this long counts as the board's whole stall.
constexpr int kGiveUpMs = VloWait::kChildWaitMs;

QRect areaOf(const QImage& shot, const QColor& colour)
{
    return VloScreenShots::areaOf(shot, colour, VloLessonScreen::kToolBarHeight);
}

} // namespace

void tst_ClassroomPictureDecodeFreeze::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    QVERIFY(VloWindowPing().isValid());
}

QList<qint64> tst_ClassroomPictureDecodeFreeze::busyDecoders(qint64 program, QHash<qint64, qint64>& seen)
{
    const QHash<qint64, qint64> now = DecoderProcesses::cpuTicks(program);
    QList<qint64> busy;
    for (auto decoder = now.cbegin(); decoder != now.cend(); ++decoder) {
        if (seen.contains(decoder.key()) && decoder.value() > seen.value(decoder.key()))
            busy << decoder.key();
    }
    seen = now;
    return busy;
}

int tst_ClassroomPictureDecodeFreeze::logLinesAbout(const QString& file) const
{
    return m_program.logLines().filter(file).size();
}

void tst_ClassroomPictureDecodeFreeze::boardAnswersWhilePicturesDecode()
{
    // A scan of 64 million pixels whose decoder inflates 256 MB, a sound large one to stop its
    // decoder in the middle of, a plain one to show after them, and a large one to zoom.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString scan = files.filePath(QStringLiteral("scan.png"));
    const QString stopped = files.filePath(QStringLiteral("stopped.png"));
    const QString plain = files.filePath(QStringLiteral("plain.png"));
    const QString large = files.filePath(QStringLiteral("large.png"));
    const QColor orange(0xe0, 0x90, 0x20);
    QVERIFY(PictureFiles::writePlain(scan, QSize(7999, 8000), orange));
    // Sound, and large enough (168 MB of pixels) to find its decoder busy with it.
    QVERIFY(PictureFiles::writeTransparentPng(stopped, QSize(7000, 6000), 8));
    const QColor red(0xff, 0x00, 0x00);
    const QColor blue(0x00, 0x00, 0xff);
    QVERIFY(PictureFiles::writePlain(plain, QSize(400, 300), red));
    QVERIFY(PictureFiles::writePlain(large, QSize(2400, 1600), blue));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);
    VloBoardPinger pinger(session.board().id.toUInt(), kGiveUpMs, kAnswerBoundMs);
    const auto pingsSettle = [&pinger] { return pinger.settle(); };
    const auto late = [&pinger] {
        return QStringLiteral("pings answered after %1 ms: %2")
            .arg(kAnswerBoundMs)
            .arg(pinger.late().join(QStringLiteral("; ")));
    };

    // The costly picture: the board goes on answering while a decoder is busy with it, and the
    // whole scan shows at the board's scale (square, as high as the board allows), with nothing
    // logged about it.
    pinger.setPhase(QStringLiteral("a scan of 64 million pixels was inserted"));
    QHash<qint64, qint64> decoders = DecoderProcesses::cpuTicks(pid);
    QVERIFY2(session.insertPicture(scan), "the picture's file dialog was not answered");
    // The processor time the decoders spend until the scan shows: the scan's own, as the board
    // decodes nothing else meanwhile.
    qint64 decoderTicks = 0;
    const auto scanEnded = [&] {
        const QHash<qint64, qint64> now = DecoderProcesses::cpuTicks(pid);
        for (auto decoder = now.cbegin(); decoder != now.cend(); ++decoder)
            decoderTicks += decoder.value() - decoders.value(decoder.key(), 0);
        decoders = now;
        return logLinesAbout(scan) >= 1 || areaOf(m_screen.shot(), orange).height() > 100;
    };
    VLO_TRY_VERIFY_RUNNING(program, scanEnded());
    const QRect costly = areaOf(m_screen.shot(QStringLiteral("scan_shown")), orange);
    QCOMPARE(logLinesAbout(scan), 0);
    const qint64 decoderMs = decoderTicks * 1000 / ::sysconf(_SC_CLK_TCK);
    qInfo("the scan took its decoder %lld ms of processor time", decoderMs);
    QVERIFY2(decoderMs >= kCostlyMs, "the scan cost its decoder next to nothing");
    QVERIFY2(
        std::abs(costly.width() - costly.height()) <= 2 &&
            std::abs(costly.height() - (screen.height() - VloLessonScreen::kToolBarHeight)) <= 2,
        qPrintable(QStringLiteral("the scan shows as %1 x %2").arg(costly.width()).arg(costly.height())));
    QVERIFY(pingsSettle());
    QVERIFY2(pinger.late().isEmpty(), qPrintable(late()));
    pinger.setPhase(QStringLiteral("the next picture was inserted"));
    QVERIFY2(session.insertPicture(plain), "the picture's file dialog was not answered");
    QRect shown;
    m_screen.waitForShot([&](const QImage& shot) { return (shown = areaOf(shot, red)).width() >= 398; },
                         VloWait::kWaitMs, QStringLiteral("plain"));
    QVERIFY2(
        std::abs(shown.width() - 400) <= 2 && std::abs(shown.height() - 300) <= 2,
        qPrintable(
            QStringLiteral("the plain picture shows as %1 x %2").arg(shown.width()).arg(shown.height())));

    // A decoder stopped in the middle of a picture: the board answers and shows what it showed
    // until the decoder's wall clock ends it, with one log line; the picture is taken off again
    // with a tip, and once the tip has gone the board shows what it showed.
    QVERIFY(pingsSettle());
    QVERIFY2(pinger.late().isEmpty(), qPrintable(late()));
    pinger.setPhase(QStringLiteral("a decoder was stopped mid-picture"));
    // The board runs several decoders side by side: those busy with the picture are stopped, not
    // an idle one, whose stop would change nothing.
    decoders = DecoderProcesses::cpuTicks(pid);
    QVERIFY2(session.insertPicture(stopped), "the picture's file dialog was not answered");
    QList<qint64> busy;
    VLO_TRY_VERIFY_RUNNING(program, !(busy = busyDecoders(pid, decoders)).isEmpty());
    auto resumeDecoders = qScopeGuard([busy] {
        for (const qint64 decoder : busy)
            ::kill(pid_t(decoder), SIGCONT);
    });
    for (const qint64 decoder : busy)
        QCOMPARE(::kill(pid_t(decoder), SIGSTOP), 0);
    qInfo("%d of the program's %d decoders were stopped", int(busy.size()), int(decoders.size()));
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, logLinesAbout(stopped) >= 1, 2 * VloWait::kChildWaitMs);
    QCOMPARE(logLinesAbout(stopped), 1);
    QList<VloXdotool::Window> tips;
    VLO_TRY_VERIFY_RUNNING(program, !(tips = session.tips()).isEmpty());
    // The tip, in red, lies over the board: the board beside it.
    QImage board = m_screen.shot(QStringLiteral("stopped_failed"));
    QPainter over(&board);
    for (const VloXdotool::Window& tip : tips)
        over.fillRect(tip.geometry, Qt::black);
    over.end();
    QCOMPARE(areaOf(board, red), shown);

    // A burst of wheel steps on a large picture in the select tool.
    QVERIFY(pingsSettle());
    QVERIFY2(pinger.late().isEmpty(), qPrintable(late()));
    pinger.setPhase(QStringLiteral("20 wheel steps were made on a large picture"));
    QVERIFY2(session.insertPicture(large), "the picture's file dialog was not answered");
    QRect placed;
    m_screen.waitForShot([&](const QImage& shot) { return (placed = areaOf(shot, blue)).width() > 400; },
                         VloWait::kWaitMs, QStringLiteral("large"));
    QVERIFY2(placed.width() > 400, "the large picture did not show");
    const VloLessonScreen lesson(screen);
    m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Select));
    const QPoint centre = placed.center();
    m_xdo.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "--repeat",
               "20", "--delay", "30", "5"});
    // The picture, as high as the board, grows about its centre to the sides, and settles.
    QRect zoomed;
    m_screen.waitForShot(
        [&](const QImage& shot) {
            zoomed = areaOf(shot, blue);
            return zoomed.width() > placed.width();
        },
        VloWait::kWaitMs);
    QVERIFY2(zoomed.width() > placed.width(), "the wheel did not zoom the picture");
    QVERIFY(VloScreenShots::waitUntilSettled(screen, VloWait::kWaitMs));
    m_screen.shot(QStringLiteral("zoomed"));
    QVERIFY(pingsSettle());

    pinger.stop();
    qInfo("the board answered %d pings, the slowest in %lld ms", pinger.pings(), pinger.worstMs());
    QVERIFY2(pinger.late().isEmpty(), qPrintable(late()));

    // Exit through the question; the program ends as it should.
    VloXdotool::Window question;
    const QString asked = session.openExitQuestion(question);
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(program);
}

QTEST_MAIN(tst_ClassroomPictureDecodeFreeze)
#include "tst_ClassroomPictureDecodeFreeze.moc"
