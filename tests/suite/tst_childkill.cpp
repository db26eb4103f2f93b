#include "IVloFileOperation.h"
#include "VideoDraw.h"
#include "VloAppDir.h"
#include "VloLessonScreen.h"
#include "VloNodePage.h"
#include "VloProcStat.h"
#include "VloProgramCheck.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QScreen>
#include <QtTest>

#include <csignal>

// The interaction program killed (SIGKILL) in a write round: the teacher gets the failure tip
// over the lesson, the panel goes, the next Write starts a new interaction program that gets the
// class and runs a round of its own, and the handwriting files of the round kept before the kill
// still read.
class TestChildKill : public QObject
{
    Q_OBJECT

    using Window = VloXdotool::Window;

    VloProgramCopy m_program;
    VloScreenShots m_shots{VLO_SCREENSHOT_DIR, QStringLiteral("childkill_")};
    VloLessonScreen m_lesson{QGuiApplication::primaryScreen()->geometry()};

    static constexpr int kTipHeight = 60;
    static constexpr int kOnlinePens = 4;

    // The script both interaction programs play, each from its start. A gateway is plugged in
    // and ready; when a round starts (command 4) four pens come online and three of them write;
    // only then the round's state is reported, so the write-mode icon tells the test that the
    // strokes went out. When the round has ended (command 5) the gateway is ready again. The
    // first program's second round has the four pens writing for half a minute: it is killed
    // in the middle of that.
    static QByteArray driverScript()
    {
        return "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
               "wait send=4\nonline 0-3\n"
               "page 0 1 1\nstroke 0 3000,3000 6000,5000 9000,4000\nstroke 0 4000,9000 4100,9600\n"
               "page 1 1 1\nstroke 1 12000,2000 12500,2600 13000,3100 13500,3900\n"
               "page 2 1 1\nstroke 2 20000,15000 20100,15100\n"
               "gateway 3\n"
               "wait send=5\ngateway 1\n"
               "wait send=4 2\ngateway 3\nscribble 4 50 30000\n";
    }

    // What a round's pens wrote, by device number (node + 1), as packed points.
    static QMap<int, QList<QList<int>>> scriptedStrokes()
    {
        const auto p = [](int x, int y) { return (x << 15) | y; };
        return {{1, {{p(3000, 3000), p(6000, 5000), p(9000, 4000)}, {p(4000, 9000), p(4100, 9600)}}},
                {2, {{p(12000, 2000), p(12500, 2600), p(13000, 3100), p(13500, 3900)}}},
                {3, {{p(20000, 15000), p(20100, 15100)}}}};
    }

    // Whether the stored strokes are the written ones: the pen's samples go through a curve
    // fitter, so a stored stroke starts and ends at the written stroke's ends and stays within
    // the box of its points. The text says where they differ.
    static QString followsScript(const QList<QList<int>>& stored, const QList<QList<int>>& written)
    {
        const auto point = [](int packed) { return QPoint((packed >> 15) & 0x7FFF, packed & 0x7FFF); };
        if (stored.size() != written.size())
            return QString("%1 strokes, %2 written").arg(stored.size()).arg(written.size());
        for (int s = 0; s < stored.size(); ++s) {
            if (stored[s].isEmpty() || stored[s].first() != written[s].first() ||
                stored[s].last() != written[s].last())
                return QString("stroke %1 does not start and end where it was written").arg(s);
            QRect box;
            for (const int packed : written[s])
                box |= QRect(point(packed), QSize(1, 1));
            for (const int packed : stored[s]) {
                if (!box.adjusted(-20, -20, 20, 20).contains(point(packed)))
                    return QString("stroke %1 leaves the written points' box").arg(s);
            }
        }
        return QString();
    }

    QString fileText(const QString& name) const
    {
        QFile file(m_program.filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int driverCalls(const QString& call) const { return m_program.driverLog().count(" " + call + "\n"); }

    bool waitForStatusIcon(const QString& picture, int timeoutMs) const
    {
        const QImage icon(QStringLiteral(VLO_CLASS_IMAGES "/%1").arg(picture));
        return !icon.isNull() && m_shots.waitForPicture(icon, VloLessonScreen::kStatusIcon, timeoutMs);
    }

    QList<Window> programWindows() const
    {
        return m_program.xdotool().windows({"--class", "Vellopen_Class"});
    }

    // Whether `pid` is gone, not left as a zombie that its parent never reaped.
    static bool reaped(const QString& pid)
    {
        const QList<QByteArray> stat = VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.isEmpty() || stat.value(0) != "Z";
    }

    // The interaction program's window is the panel, with the round's pens online on its node
    // page.
    bool waitForPanel()
    {
        const QRect panel = m_lesson.panel();
        if (m_program.waitForChildSize(panel.size()) !=
            QString(" %1x%2").arg(panel.width()).arg(panel.height()))
            return false;
        return VloWait::until(
            [&] { return VloNodePage::onlineCount(m_shots.shot(), panel.topLeft()) == kOnlinePens; },
            VloWait::kChildWaitMs);
    }

    // The teacher ends the round with the node page's end button: the naming dialog shows.
    Window endRound()
    {
        m_program.xdotool().click(VloNodePage::button(m_lesson.panel(), 0).center());
        Window dialog;
        VloWait::until(
            [&] {
                for (const Window& window : programWindows()) {
                    if (window.geometry.width() >= 400 && window.geometry.width() < 800 &&
                        window.geometry.height() >= 200 && window.geometry.height() < 500)
                        dialog = window;
                }
                return !dialog.id.isEmpty();
            },
            VloWait::kChildWaitMs);
        return !dialog.id.isEmpty() &&
                       VloScreenShots::waitUntilSettled(dialog.geometry, VloWait::kChildWaitMs)
                   ? dialog
                   : Window();
    }

    // Saves the round under the name proposed: the Save button is found by its blue.
    bool clickSave(const Window& dialog)
    {
        const QImage shot = m_shots.shot();
        QRect save;
        for (int y = dialog.geometry.top(); y <= dialog.geometry.bottom(); ++y) {
            for (int x = dialog.geometry.left(); x <= dialog.geometry.right(); ++x) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() >= 240 && c.red() >= 40 && c.red() <= 115 && c.green() >= 120 &&
                    c.green() <= 175)
                    save |= QRect(x, y, 1, 1);
            }
        }
        if (save.width() < 30 || save.height() < 20)
            return false;
        m_program.xdotool().click(save.center());
        return true;
    }

    void endAndSaveRound()
    {
        const Window dialog = endRound();
        QVERIFY2(!dialog.id.isEmpty(), "the naming dialog did not show");
        QVERIFY2(clickSave(dialog), "no Save button in the naming dialog");
    }

    // The handwriting files under the copy's storage folder, by knowledge id and device number;
    // anything else there (a temporary file left by a write cut short) is in `others`.
    QMap<int, QList<int>> handwritingFiles(QStringList* others) const
    {
        QMap<int, QList<int>> files;
        const QRegularExpression name(QStringLiteral("^(\\d+)_(\\d+)\\.tmp$"));
        const QDir storage(m_program.filePath("storage"));
        QDirIterator it(storage.path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QRegularExpressionMatch match = name.match(it.fileName());
            if (match.hasMatch())
                files[match.captured(1).toInt()] << match.captured(2).toInt();
            else
                *others << storage.relativeFilePath(path);
        }
        for (QList<int>& devices : files)
            std::sort(devices.begin(), devices.end());
        return files;
    }

private slots:
    void initTestCase()
    {
        if (!m_program.canRun())
            QSKIP("xdotool or the programs are missing");
    }

    void killInWriteRoundThenWriteAgain_data()
    {
        QTest::addColumn<bool>("naming");
        QTest::newRow("pens writing") << false;
        // The teacher saves the round after its program is gone: nothing is kept, nothing breaks.
        QTest::newRow("naming dialog open") << true;
    }

    void killInWriteRoundThenWriteAgain()
    {
        QFETCH(bool, naming);
        const QString shots = naming ? QStringLiteral("naming_") : QString();
        QVERIFY(m_program.copy(driverScript()));
        QFile logConfig(m_program.filePath("log4qt.properties"));
        QVERIFY(logConfig.open(QIODevice::WriteOnly));
        logConfig.write("log4j.rootLogger=INFO, file\nlog4j.appender.file.File=logs/vellopen.log\n");
        logConfig.close();

        VloStartedProgram program;
        m_program.start(program);
        const Window choice = m_program.waitForClassChoice();
        QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
        const Window board = m_program.enterLesson(choice);
        QVERIFY2(!board.id.isEmpty(), "the board did not show");
        QVERIFY2(waitForStatusIcon("connected.png", VloWait::kChildWaitMs),
                 "the receiver never showed as ready");

        // A first round, written and kept: its handwriting files are on disk before the kill.
        m_program.xdotool().click(m_lesson.writeButton());
        VLO_TRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 1, VloWait::kChildWaitMs);
        QVERIFY2(waitForPanel(), "the panel did not show for the first round");
        QVERIFY2(waitForStatusIcon("write_model.png", VloWait::kChildWaitMs),
                 "the first round's pens never wrote");
        endAndSaveRound();
        VLO_TRY_COMPARE_WITH_TIMEOUT(driverCalls("send 5"), 1, VloWait::kChildWaitMs);
        QStringList others;
        const auto lastRoundFiles = [&] {
            const QMap<int, QList<int>> files = handwritingFiles(&others);
            return files.isEmpty() ? 0 : files.last().size();
        };
        VLO_TRY_COMPARE_WITH_TIMEOUT(lastRoundFiles(), 3, VloWait::kChildWaitMs);
        const QMap<int, QList<int>> kept = handwritingFiles(&others);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first(), (QList<int>{1, 2, 3}));

        // The second round: the pens write, and the interaction program is killed meanwhile.
        QVERIFY(waitForStatusIcon("connected.png", VloWait::kChildWaitMs));
        m_program.xdotool().click(m_lesson.writeButton());
        VLO_TRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 2, VloWait::kChildWaitMs);
        QVERIFY2(waitForPanel(), "the panel did not show for the second round");
        QVERIFY(waitForStatusIcon("write_model.png", VloWait::kChildWaitMs));
        // The kill comes with the pens some strokes into their writing (the script writes for 30 s);
        // what follows holds wherever it falls.
        QTest::qWait(1500);
        Window dialog;
        if (naming) {
            dialog = endRound();
            QVERIFY2(!dialog.id.isEmpty(), "the naming dialog did not show");
        }
        m_shots.shot(shots + "writing");
        const QStringList killed = m_program.childProcesses();
        QCOMPARE(killed.size(), 1);
        QCOMPARE(::kill(pid_t(killed.first().toLongLong()), SIGKILL), 0);

        // The lesson stays; the panel goes and the red failure tip shows at the bottom of the
        // board until the teacher's next input.
        Window tip;
        VloWait::until(
            [&] {
                for (const Window& window : programWindows()) {
                    if (window.geometry.height() == kTipHeight)
                        tip = window;
                }
                return !tip.id.isEmpty();
            },
            VloWait::kChildWaitMs);
        const QRect panel = m_lesson.panel();
        const int panelRows[] = {panel.top() + 10, panel.center().y() - VloLessonScreen::kRightBar.height(),
                                 panel.bottom() - 10};
        int red = 0;
        int white = 0;
        const auto countTipColours = [&](const QImage& shot) {
            red = 0;
            white = 0;
            for (int y = tip.geometry.top(); y <= tip.geometry.bottom(); ++y) {
                for (int x = tip.geometry.left(); x <= tip.geometry.right(); ++x) {
                    const QColor c = shot.pixelColor(x, y);
                    red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                    white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
                }
            }
        };
        // The tip drawn and the panel gone.
        const QImage afterKill = m_shots.waitForShot(
            [&](const QImage& shot) {
                countTipColours(shot);
                if (red <= 100 || white != 0)
                    return false;
                for (const int y : panelRows) {
                    if (shot.pixelColor(panel.center().x(), y) != VloLessonScreen::board())
                        return false;
                }
                return true;
            },
            VloWait::kChildWaitMs, shots + "tip");
        countTipColours(afterKill);
        QVERIFY2(!tip.id.isEmpty(), "no tip after the interaction program was killed");
        VLO_VERIFY_RUNNING(program);
        QVERIFY(
            !m_program.xdotool()
                 .waitForWindow({"--class", "Vellopen_Class"}, board.geometry.size(), VloWait::kChildWaitMs)
                 .id.isEmpty());
        QVERIFY2(red > 100 && white == 0,
                 qPrintable(QString("tip: %1 red, %2 white pixels").arg(red).arg(white)));
        QCOMPARE(tip.geometry.bottom() + 1, m_lesson.lessonHeight() - 100 + kTipHeight);
        QVERIFY2(fileText("logs/vellopen.log")
                     .contains("the interaction program ended unexpectedly (crashed or killed)"),
                 qPrintable(fileText("logs/vellopen.log")));
        VLO_TRY_VERIFY(reaped(killed.first()));
        QCOMPARE(m_program.childProcesses(), QStringList());
        // No round runs any more: the icon shows the ready receiver and the panel is gone.
        QVERIFY(waitForStatusIcon("connected.png", VloWait::kChildWaitMs));
        for (const int y : panelRows)
            QCOMPARE(afterKill.pixelColor(panel.center().x(), y), VloLessonScreen::board());

        if (naming) {
            QVERIFY(clickSave(dialog));
            const auto dialogShown = [&] {
                for (const Window& window : programWindows()) {
                    if (window.id == dialog.id)
                        return true;
                }
                return false;
            };
            VLO_TRY_VERIFY_WITH_TIMEOUT(!dialogShown(), VloWait::kChildWaitMs);
            VLO_VERIFY_RUNNING(program);
            QCOMPARE(m_program.childProcesses(), QStringList());
            QCOMPARE(handwritingFiles(&others).size(), 1);
        }

        // Write starts a new interaction program, which gets the class: its round is kept under
        // a knowledge point of the lesson's subject, with files of its own.
        m_program.xdotool().click(m_lesson.writeButton());
        VLO_TRY_COMPARE_WITH_TIMEOUT(m_program.childProcesses().size(), 1, VloWait::kChildWaitMs);
        QVERIFY(m_program.childProcesses().first() != killed.first());
        VLO_TRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 3, VloWait::kChildWaitMs);
        QVERIFY2(waitForPanel(), "the panel did not show for the new interaction program");
        QVERIFY(waitForStatusIcon("write_model.png", VloWait::kChildWaitMs));
        m_shots.shot(shots + "new_child");
        endAndSaveRound();
        VLO_TRY_COMPARE_WITH_TIMEOUT(handwritingFiles(&others).size(), 2, VloWait::kChildWaitMs);
        VLO_TRY_COMPARE_WITH_TIMEOUT(lastRoundFiles(), 3, VloWait::kChildWaitMs);
        m_shots.shot(shots + "saved_again");

        // Leaving: no round runs, so exit asks its question and ends the new program with it.
        QVERIFY(waitForStatusIcon("connected.png", VloWait::kChildWaitMs));
        m_program.xdotool().click(m_lesson.exitButton());
        const Window question = m_program.xdotool().waitForWindow(
            {"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
        QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
        QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
                 "the exit question was not drawn");
        m_program.xdotool().click(question.geometry.center() + VloLessonScreen::kQuestionOk);
        VLO_VERIFY_ENDS(program);
        QCOMPARE(m_program.childProcesses(), QStringList());

        // Every file is whole and reads with the classroom program's reader, and holds what its
        // round's pens wrote (both programs played the same script). The killed round left
        // nothing.
        others.clear();
        const QMap<int, QList<int>> files = handwritingFiles(&others);
        QCOMPARE(others, QStringList());
        VloAppDir::setOverride(m_program.folder());
        const QMap<int, QList<QList<int>>> wrote = scriptedStrokes();
        for (auto it = files.begin(); it != files.end(); ++it) {
            for (const int device : it.value()) {
                std::string json;
                const int read = IVloFileOperation::readStudentHandwriteData(it.key(), device, json);
                QList<QList<int>> strokes;
                const int parsed = read == 0 ? VideoDraw::parseTrace(json, strokes) : -1;
                const QString differs =
                    parsed == 0 ? followsScript(strokes, wrote.value(device)) : QString("unread");
                VloAppDir::setOverride(QString());
                QVERIFY2(differs.isEmpty(),
                         qPrintable(QString("%1_%2: ").arg(it.key()).arg(device) + differs));
                VloAppDir::setOverride(m_program.folder());
            }
        }
        VloAppDir::setOverride(QString());
    }
};

QTEST_MAIN(TestChildKill)
#include "tst_childkill.moc"
