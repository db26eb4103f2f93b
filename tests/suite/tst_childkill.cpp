#include "IVloFileOperation.h"
#include "SuiteProgram.h"
#include "VideoDraw.h"
#include "VloAppDir.h"

#include <QtTest>

#include <csignal>

// The interaction program killed (SIGKILL) while the pens write in a write round: the teacher
// gets the failure tip over the lesson, the panel goes, the next Write starts a new interaction
// program that gets the class and runs a round of its own, and the handwriting files of the
// round kept before the kill still read.
class TestChildKill : public QObject
{
    Q_OBJECT

    using Window = SuiteProgram::Window;

    SuiteProgram m_program;
    QRect m_screen;
    int m_lessonHeight = 0;

    // The lesson window's parts: the tool bar under it, the status icon, the right bar with
    // Write over Vote, the interaction program's panel, and the node page's end button 20
    // pixels above the panel's bottom.
    static constexpr int kToolBarHeight = 70;
    static constexpr QPoint kStatusIcon{50, 50};
    static constexpr QSize kRightBar{70, 140};
    static constexpr int kPanelWidth = 200;
    static constexpr int kEndButtonCentreFromBottom = 20 + 25;
    static constexpr int kTipHeight = 60;
    // The exit question and its OK button, from its centre.
    static constexpr QSize kQuestion{400, 160};
    static constexpr QPoint kQuestionOk{65, 48};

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

    // What the first round's pens wrote, by device number (node + 1), as packed points.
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
        QFile file(QDir(m_program.folder()).filePath(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    int driverCalls(const QString& call) const { return fileText("driver.log").count(" " + call + "\n"); }

    QImage screenshot(const QString& name = QString()) const
    {
        const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        if (!name.isEmpty())
            shot.save(QStringLiteral(VLO_SCREENSHOT_DIR "/childkill_%1.png").arg(name));
        return shot;
    }

    // Whether the screen shows `picture`'s opaque pixels at `at` within `timeoutMs`.
    bool waitForPicture(const QString& picture, const QPoint& at, int timeoutMs) const
    {
        const QImage wanted(QStringLiteral(VLO_CLASS_IMAGES "/%1").arg(picture));
        QElapsedTimer waited;
        waited.start();
        do {
            const QImage shot = screenshot();
            bool same = !wanted.isNull();
            for (int y = 0; y < wanted.height() && same; ++y) {
                for (int x = 0; x < wanted.width() && same; ++x) {
                    const QColor want = wanted.pixelColor(x, y);
                    same = want.alpha() < 255 || shot.pixelColor(at + QPoint(x, y)).rgb() == want.rgb();
                }
            }
            if (same)
                return true;
            QTest::qWait(200);
        } while (waited.elapsed() < timeoutMs);
        return false;
    }

    // The interaction programs of the copy that run (a zombie has no executable any more).
    QList<qint64> childPids() const
    {
        const QString child = QFileInfo(QDir(m_program.folder()).filePath("Interaction")).canonicalFilePath();
        QList<qint64> found;
        for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
            if (QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == child)
                found << pid.toLongLong();
        }
        return found;
    }

    // Whether `pid` is gone, not left as a zombie that its parent never reaped.
    static bool reaped(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return true;
        const QByteArray text = stat.readAll();
        const int close = text.lastIndexOf(')');
        return close < 0 || text.mid(close + 2, 1) != "Z";
    }

    // The interaction program's window as the panel: its size (xdotool's position of an embedded
    // window is not reliable) once it is the panel's.
    bool waitForPanel(int timeoutMs)
    {
        const QSize panel(kPanelWidth, m_lessonHeight);
        VloXdotool xdo;
        return !xdo.waitForWindow({"--name", "^Interaction$"}, panel, timeoutMs).id.isEmpty();
    }

    void clickWrite()
    {
        m_program.click(QPoint(m_screen.width() - kRightBar.width() / 2,
                               (m_lessonHeight - kRightBar.height()) / 2 + kRightBar.height() / 4));
    }

    // The teacher ends the round with the node page's end button: the naming dialog shows.
    Window endRound()
    {
        m_program.click(
            QPoint(m_screen.width() - kPanelWidth / 2, m_lessonHeight - kEndButtonCentreFromBottom));
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 10000) {
            for (const Window& window : m_program.windows()) {
                if (window.geometry.width() >= 400 && window.geometry.width() < 800 &&
                    window.geometry.height() >= 200 && window.geometry.height() < 500) {
                    QTest::qWait(300);
                    return window;
                }
            }
            QTest::qWait(200);
        }
        return Window();
    }

    // Saves the round under the name proposed: the Save button is found by its blue.
    bool clickSave(const Window& dialog)
    {
        const QImage shot = screenshot();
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
        m_program.click(save.center());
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
        const QDir storage(QDir(m_program.folder()).filePath("storage"));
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
            QSKIP("xdotool is not installed");
        QDir().mkpath(VLO_SCREENSHOT_DIR);
        m_screen = QGuiApplication::primaryScreen()->geometry();
        m_lessonHeight = m_screen.height() - kToolBarHeight;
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
        QVERIFY(m_program.copy());
        const QDir folder(m_program.folder());
        QFile script(folder.filePath("driver.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(driverScript());
        script.close();
        QFile logConfig(folder.filePath("log4qt.properties"));
        QVERIFY(logConfig.open(QIODevice::WriteOnly));
        logConfig.write("log4j.rootLogger=INFO, file\nlog4j.appender.file.File=logs/vellopen.log\n");
        logConfig.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELLO_DRIVER_SCRIPT", folder.filePath("driver.txt"));
        env.insert("VELLO_DRIVER_LOG", folder.filePath("driver.log"));
        program.setProcessEnvironment(env);
        m_program.start(program);
        QVERIFY(m_program.enterLesson());
        QVERIFY2(waitForPicture("connected.png", kStatusIcon, 20000), "the receiver never showed as ready");

        // A first round, written and kept: its handwriting files are on disk before the kill.
        clickWrite();
        QTRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 1, 10000);
        QVERIFY2(waitForPanel(10000), "the panel did not show for the first round");
        QVERIFY2(waitForPicture("write_model.png", kStatusIcon, 10000), "the first round's pens never wrote");
        endAndSaveRound();
        QTRY_COMPARE_WITH_TIMEOUT(driverCalls("send 5"), 1, 10000);
        QStringList others;
        const auto lastRoundFiles = [&] {
            const QMap<int, QList<int>> files = handwritingFiles(&others);
            return files.isEmpty() ? 0 : files.last().size();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastRoundFiles(), 3, 10000);
        const QMap<int, QList<int>> kept = handwritingFiles(&others);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(kept.first(), (QList<int>{1, 2, 3}));

        // The second round: the pens write, and the interaction program is killed meanwhile.
        QVERIFY(waitForPicture("connected.png", kStatusIcon, 10000));
        clickWrite();
        QTRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 2, 10000);
        QVERIFY2(waitForPanel(10000), "the panel did not show for the second round");
        QVERIFY(waitForPicture("write_model.png", kStatusIcon, 10000));
        QTest::qWait(1500);
        Window dialog;
        if (naming) {
            dialog = endRound();
            QVERIFY2(!dialog.id.isEmpty(), "the naming dialog did not show");
        }
        screenshot(shots + "writing");
        const QList<qint64> killed = childPids();
        QCOMPARE(killed.size(), 1);
        QCOMPARE(::kill(pid_t(killed.first()), SIGKILL), 0);

        // The lesson stays; the panel goes and the red failure tip shows at the bottom of the
        // board until the teacher's next input.
        Window tip;
        QElapsedTimer waited;
        waited.start();
        while (tip.id.isEmpty() && waited.elapsed() < 10000) {
            for (const Window& window : m_program.windows()) {
                if (window.geometry.height() == kTipHeight)
                    tip = window;
            }
            QTest::qWait(200);
        }
        QTest::qWait(500);
        const QImage afterKill = screenshot(shots + "tip");
        QVERIFY2(!tip.id.isEmpty(), "no tip after the interaction program was killed");
        QVERIFY(m_program.programPid() > 0);
        QVERIFY(!m_program.waitForWindow(m_screen.size(), 2000).id.isEmpty());
        int red = 0;
        int white = 0;
        for (int y = tip.geometry.top(); y <= tip.geometry.bottom(); ++y) {
            for (int x = tip.geometry.left(); x <= tip.geometry.right(); ++x) {
                const QColor c = afterKill.pixelColor(x, y);
                red += c.red() > 180 && c.green() < 90 && c.blue() < 90;
                white += c.red() > 200 && c.green() > 200 && c.blue() > 200;
            }
        }
        QVERIFY2(red > 100 && white == 0,
                 qPrintable(QString("tip: %1 red, %2 white pixels").arg(red).arg(white)));
        QCOMPARE(tip.geometry.bottom() + 1, m_lessonHeight - 100 + kTipHeight);
        QVERIFY2(fileText("logs/vellopen.log")
                     .contains("the interaction program ended unexpectedly (crashed or killed)"),
                 qPrintable(fileText("logs/vellopen.log")));
        QTRY_VERIFY_WITH_TIMEOUT(reaped(killed.first()), 5000);
        QCOMPARE(childPids(), QList<qint64>());
        // No round runs any more: the icon shows the ready receiver and the panel is gone.
        QVERIFY(waitForPicture("connected.png", kStatusIcon, 5000));
        for (const int y : {10, m_lessonHeight / 2 - kRightBar.height(), m_lessonHeight - 10})
            QCOMPARE(afterKill.pixelColor(m_screen.width() - kPanelWidth / 2, y), QColor("#2c3036"));

        if (naming) {
            QVERIFY(clickSave(dialog));
            const auto dialogShown = [&] {
                for (const Window& window : m_program.windows()) {
                    if (window.id == dialog.id)
                        return true;
                }
                return false;
            };
            QTRY_VERIFY_WITH_TIMEOUT(!dialogShown(), 5000);
            QVERIFY(m_program.programPid() > 0);
            QCOMPARE(childPids(), QList<qint64>());
            QCOMPARE(handwritingFiles(&others).size(), 1);
        }

        // Write starts a new interaction program, which gets the class: its round is kept under
        // a knowledge point of the lesson's subject, with files of its own.
        clickWrite();
        QTRY_COMPARE_WITH_TIMEOUT(childPids().size(), 1, 10000);
        const qint64 second = childPids().first();
        QVERIFY(second != killed.first());
        QTRY_COMPARE_WITH_TIMEOUT(driverCalls("send 4"), 3, 10000);
        QVERIFY2(waitForPanel(10000), "the panel did not show for the new interaction program");
        QVERIFY(waitForPicture("write_model.png", kStatusIcon, 10000));
        screenshot(shots + "new_child");
        endAndSaveRound();
        QTRY_COMPARE_WITH_TIMEOUT(handwritingFiles(&others).size(), 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(lastRoundFiles(), 3, 10000);
        screenshot(shots + "saved_again");

        // Leaving: no round runs, so exit asks its question and ends the new program with it.
        QVERIFY(waitForPicture("connected.png", kStatusIcon, 10000));
        m_program.click(QPoint(m_screen.left() + 34, m_screen.bottom() - 37));
        const Window question = m_program.waitForWindow(kQuestion, 10000);
        QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
        m_program.click(question.geometry.center() + kQuestionOk);
        QVERIFY(SuiteProgram::waitForEnd(program));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(childPids(), QList<qint64>());

        // Every file is whole and reads with the classroom program's reader, and holds what its
        // round's pens wrote (both programs played the same script). The killed round left
        // nothing.
        others.clear();
        const QMap<int, QList<int>> files = handwritingFiles(&others);
        QCOMPARE(others, QStringList());
        VloAppDir::setOverride(folder.path());
        const QMap<int, QList<QList<int>>> wrote = scriptedStrokes();
        for (auto it = files.begin(); it != files.end(); ++it) {
            for (const int device : it.value()) {
                std::string json;
                QCOMPARE(IVloFileOperation::readStudentHandwriteData(it.key(), device, json), 0);
                QList<QList<int>> strokes;
                QCOMPARE(VideoDraw::parseTrace(json, strokes), 0);
                const QString differs = followsScript(strokes, wrote.value(device));
                QVERIFY2(differs.isEmpty(),
                         qPrintable(QString("%1_%2: ").arg(it.key()).arg(device) + differs));
            }
        }
        VloAppDir::setOverride(QString());
    }
};

QTEST_MAIN(TestChildKill)
#include "tst_childkill.moc"
