#include "VloInteractionKeys.h"
#include "VloLessonScreen.h"
#include "VloProcStat.h"
#include "VloProgramCheck.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QScreen>
#include <QtTest>

#include <csignal>

// How the classroom program ends, and what its start ends beside other programs. A teacher's
// exit and a SIGTERM (the session logs out) in a write round both end the program with 0, leave
// no process of the suite and an empty trails table behind, and the shipped log configuration
// sends the log to the folder's log file. The start-up scan ends only its own folder's leftover
// interaction program: a stranger whose name holds "Interaction" and a second copy's child live.
class TestClassroomExit : public QObject
{
    Q_OBJECT

    using Window = VloXdotool::Window;

    VloScreenShots m_shots{QString(), QString()};
    VloLessonScreen m_lesson{QGuiApplication::primaryScreen()->geometry()};
    QString m_tmp;

    // A gateway ready at once; a round (command 4) brings two pens online that write.
    static QByteArray writeRoundScript()
    {
        return "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
               "wait send=4\nonline 0-1\n"
               "page 0 1 1\nstroke 0 3000,3000 6000,5000 9000,4000\n"
               "gateway 3\nscribble 2 50 60000\n";
    }

    static QString fileText(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Whether the process is gone or has ended and waits only to be reaped.
    static bool ended(qint64 pid)
    {
        const QList<QByteArray> stat = VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.isEmpty() || stat.value(0) == "Z";
    }

    // Live processes that run a program of the copy's folder, as "pid name" each.
    static QStringList suiteProcesses(const VloProgramCopy& copy)
    {
        const QString folder = QFileInfo(copy.folder()).canonicalFilePath() + QLatin1Char('/');
        QStringList found;
        for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
            const QString exe = QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget();
            if (exe.startsWith(folder) && !ended(pid.toLongLong()))
                found << pid + QLatin1Char(' ') + exe.mid(folder.size());
        }
        return found;
    }

    // Each copy runs with a TMPDIR of its own, so that two copies' single-instance segments and
    // vote blocks never meet.
    void startIn(VloProgramCopy& copy, QProcess& program, const QString& tmp)
    {
        QDir().mkpath(tmp);
        qputenv("TMPDIR", tmp.toLocal8Bit());
        copy.start(program, false);
        qputenv("TMPDIR", m_tmp.toLocal8Bit());
    }

    void drawStroke(const VloProgramCopy& copy)
    {
        const QPoint from = QGuiApplication::primaryScreen()->geometry().center() - QPoint(300, 100);
        QStringList arguments{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown",
                              "1"};
        for (int step = 1; step <= 15; ++step)
            arguments << "mousemove" << QString::number(from.x() + step * 30)
                      << QString::number(from.y() + step * 12);
        arguments << "mouseup"
                  << "1";
        copy.xdotool().run(arguments);
    }

    bool waitForStatusIcon(const QString& picture, int timeoutMs) const
    {
        const QImage icon(QStringLiteral(VLO_CLASS_IMAGES "/%1").arg(picture));
        return !icon.isNull() && m_shots.waitForPicture(icon, VloLessonScreen::kStatusIcon, timeoutMs);
    }

    // Waits until none of the copy's programs runs; what still runs then.
    static QStringList waitForNoSuiteProcess(const VloProgramCopy& copy, int timeoutMs)
    {
        QElapsedTimer waited;
        waited.start();
        QStringList left = suiteProcesses(copy);
        while (!left.isEmpty() && waited.elapsed() < timeoutMs) {
            QTest::qWait(200);
            left = suiteProcesses(copy);
        }
        return left;
    }

    // Waits until the screen shows a page over the board (a good part of the lesson window
    // changed), or the board as it was; every second pixel each way counts.
    bool waitForPage(const QImage& board, bool shown) const
    {
        const int lessonHeight = m_lesson.lessonHeight();
        const int covered = board.width() * lessonHeight / 4 / 20;
        const auto looksRight = [&](const QImage& shot) {
            int changed = 0;
            for (int y = 0; y < lessonHeight; y += 2) {
                for (int x = 0; x < board.width(); x += 2)
                    changed += board.pixel(x, y) != shot.pixel(x, y);
            }
            return shown ? changed > covered : changed < covered / 10;
        };
        return looksRight(m_shots.waitForShot(looksRight, VloWait::kChildWaitMs));
    }

    static void killAll(const QStringList& processes)
    {
        for (const QString& process : processes)
            ::kill(pid_t(process.section(' ', 0, 0).toLongLong()), SIGKILL);
    }

private slots:
    void initTestCase()
    {
        VloProgramCopy probe;
        if (!probe.canRun())
            QSKIP("xdotool or the programs are missing");
        if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
            QSKIP("the sqlcipher shell is not installed");
        m_tmp = qEnvironmentVariable("TMPDIR", QDir::tempPath());
    }

    void exitLeavesNothingBehind_data()
    {
        QTest::addColumn<int>("signal"); // sent in a write round; 0: the teacher's exit
        QTest::newRow("the teacher's exit") << 0;
        QTest::newRow("SIGTERM in a write round") << int(SIGTERM);
        // Nothing of the program's own runs: its children end by themselves.
        QTest::newRow("SIGKILL in a write round") << int(SIGKILL);
    }

    void exitLeavesNothingBehind()
    {
        QFETCH(int, signal);
        VloProgramCopy copy;
        QVERIFY(copy.copy(writeRoundScript()));
        // The folder as the build leaves it: its log configuration is the shipped one.
        QVERIFY(fileText(copy.filePath("log4qt.properties")).contains("logs/vellopen.log"));
        VloStartedProgram program;
        // SIGTERM ends the program normally, as the teacher's exit does; SIGKILL is sent on purpose.
        if (signal == SIGKILL)
            program.expectSignal(SIGKILL);
        startIn(copy, program, m_tmp + "/exit");
        const Window choice = copy.waitForClassChoice();
        QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
        QVERIFY2(!copy.enterLesson(choice).id.isEmpty(), "the board did not show");
        QVERIFY2(waitForStatusIcon("connected.png", VloWait::kChildWaitMs),
                 "the receiver never showed as ready");
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kChildWaitMs), "the board was not drawn");
        drawStroke(copy);
        VLO_TRY_COMPARE_WITH_TIMEOUT(
            copy.storage("select count(*) from T_VLO_TRAILS;").join(QLatin1Char('\n')), QStringLiteral("1"),
            VloWait::kChildWaitMs);
        // The shipped configuration: the log file is there from the start.
        QVERIFY(QFile::exists(copy.filePath("logs/vellopen.log")));

        if (signal) {
            // The student page first, so that the browser's render processes run too.
            QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kChildWaitMs),
                     "the stroke was not drawn");
            const QImage board = m_shots.shot();
            copy.xdotool().click(QPoint(screen.right() - 34, screen.bottom() - 34));
            VLO_TRY_VERIFY_WITH_TIMEOUT(suiteProcesses(copy).join(' ').contains("Vellopen_Sub"),
                                        VloWait::kChildWaitMs);
            QVERIFY2(waitForPage(board, true), "the student page did not show");
            copy.xdotool().click(QPoint(screen.right() - 34, screen.bottom() - 34));
            QVERIFY2(waitForPage(board, false), "the student page did not hide");
            copy.xdotool().click(m_lesson.writeButton());
            QVERIFY2(copy.waitForDriverLog(" send 4\n", VloWait::kChildWaitMs),
                     "the write round did not start");
            QVERIFY2(waitForStatusIcon("write_model.png", VloWait::kChildWaitMs), "the pens never wrote");
            // The pens write on for a moment, so that the signal meets samples on their way.
            QTest::qWait(1000);
            QVERIFY(copy.childProcesses().size() == 1);
            qInfo() << "running:" << suiteProcesses(copy);
            QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        } else {
            copy.xdotool().click(m_lesson.exitButton());
            const Window question = copy.xdotool().waitForWindow(
                {"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
            QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
            // A click into a box that has only just mapped may be lost: again while it shows.
            for (Window shown = question; !shown.id.isEmpty();) {
                QTest::qWait(300);
                copy.xdotool().click(shown.geometry.center() + VloLessonScreen::kQuestionOk);
                // A step of the retry: the question is looked at again after it.
                if (program.waitForFinished(VloWait::kChildWaitMs / 10))
                    break;
                shown = copy.xdotool().waitForWindow({"--class", "Vellopen_Class"},
                                                     VloLessonScreen::kQuestion, 500);
            }
        }
        QVERIFY(program.state() == QProcess::NotRunning || program.waitForFinished(VloWait::kChildWaitMs));
        const QStringList left = waitForNoSuiteProcess(copy, VloWait::kChildWaitMs);
        killAll(left);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        VLO_VERIFY_ENDS(program);
        if (signal == SIGKILL)
            return;
        QCOMPARE(copy.storage("select count(*) from T_VLO_TRAILS;").join(QLatin1Char('\n')),
                 QStringLiteral("0"));
        if (signal == SIGTERM)
            QVERIFY(fileText(copy.filePath("logs/vellopen.log")).contains("SIGTERM"));
    }

    void startEndsOnlyItsOwnLeftover()
    {
        // A second copy of the suite, its interaction program running beside its class choice.
        VloProgramCopy second;
        QVERIFY(second.copy("wait getDeviceCount\n"));
        VloStartedProgram secondProgram;
        startIn(second, secondProgram, m_tmp + "/second");
        const Window secondChoice = second.waitForClassChoice();
        QVERIFY2(!secondChoice.id.isEmpty(), "the second copy's class choice did not show");
        const QStringList secondChild = second.childProcesses();
        QCOMPARE(secondChild.size(), 1);

        // This copy's folder: its own interaction program left over from an earlier run, and a
        // stranger whose name holds the program's.
        VloProgramCopy copy;
        QVERIFY(copy.copy("wait getDeviceCount\n"));
        QVERIFY(QFile::copy("/bin/sleep", copy.filePath("xInteractiony")));
        QProcess stranger;
        stranger.start(copy.filePath("xInteractiony"), {"300"});
        VloStartedProgram leftover;
        leftover.start(copy.filePath("Interaction"),
                       {QString::fromLatin1(VloInteractionKeys::kLaunchTokenDefault)});
        QVERIFY(stranger.waitForStarted());
        QVERIFY(leftover.waitForStarted());
        // The leftover is one that closes on SIGTERM once its handler is in place.
        const QString status = VloProcStat::path(leftover.processId(), "status");
        const auto catchesSigterm = [&status] {
            const QByteArray caught = VloProcStat::statusField(status, "SigCgt");
            return ((caught.toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1) != 0;
        };
        VLO_TRY_VERIFY_WITH_TIMEOUT(catchesSigterm(), VloWait::kChildWaitMs);
        VLO_VERIFY_RUNNING(leftover);

        VloStartedProgram program;
        startIn(copy, program, m_tmp + "/first");
        const Window choice = copy.waitForClassChoice();
        QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
        QVERIFY(leftover.waitForFinished(VloWait::kChildWaitMs));
#if VLO_TEST_TIME_SCALE > 1
        // A sanitizer build's program takes 1.4-2.7 s to close on SIGTERM beside busy loops (a
        // normal build 0.1-0.2 s), which can outlast the scan's 2 s grace: the kill after it is
        // the scan's too. The normal build shows the close on SIGTERM.
        if (leftover.exitStatus() == QProcess::CrashExit && leftover.exitCode() == SIGKILL)
            leftover.expectSignal(SIGKILL);
#endif
        VLO_VERIFY_ENDS(leftover); // it closed on SIGTERM
        // The scan waits for what it signalled to end (and kills what outlasts its grace) before
        // the class choice is made: anything else it had signalled has ended by now.
        QVERIFY(!ended(stranger.processId()));
        QVERIFY(!ended(secondChild.first().toLongLong()));
        // The copy's own new interaction program runs.
        VLO_TRY_COMPARE_WITH_TIMEOUT(copy.childProcesses().size(), 1, VloWait::kChildWaitMs);
        QVERIFY(!copy.childProcesses().contains(QString::number(leftover.processId())));

        stranger.kill();
        stranger.waitForFinished(VloWait::kChildWaitMs);
        for (auto* running : {&program, &secondProgram}) {
            // Leaving the class choice ends the program with 255.
            running->expectExitCode(255);
            ::kill(pid_t(running->processId()), SIGTERM);
            QVERIFY(running->state() == QProcess::NotRunning ||
                    running->waitForFinished(VloWait::kChildWaitMs));
            VLO_VERIFY_ENDS(*running);
        }
        for (const VloProgramCopy* each : {&copy, &second}) {
            const QStringList left = waitForNoSuiteProcess(*each, VloWait::kChildWaitMs);
            killAll(left);
            QVERIFY2(left.isEmpty(), qPrintable(left.join(", ")));
        }
    }
};

QTEST_MAIN(TestClassroomExit)
#include "tst_classroomexit.moc"
