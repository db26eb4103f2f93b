#include "Action.h"
#include "BrowerWidget.h"
#include "BrowserTestSupport.h"
#include "CVelloToolBar.h"
#include "FakeChildFolder.h"
#include "MainUI.h"
#include "MediaProbe.h"
#include "VloAppDir.h"
#include "VloClassMainWindow.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloInteractionKeys.h"
#include "VloInteractionProcessWidget.h"
#include "VloLeftBar.h"
#include "VloModalAnswer.h"
#include "VloPageQueryHandler.h"
#include "VloRefreshVoteResult.h"
#include "VloRightBar.h"
#include "VloSharedSegment.h"
#include "VloShowFile.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QAction>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSharedMemory>

#include <cstring>

// The lesson as the teacher meets it under X, with a scripted stand-in of the interaction
// program as its child and the real pages in its browser: naming at exit, the vote count page
// beside the students' panel, the commands of the menu and the bars, and a recording made from
// the left bar.
class tst_VloLessonResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void exitNamesTheRunningRound_data();
    void exitNamesTheRunningRound();
    void voteCountPageBesideThePanel();
    void commandsOfTheMenuAndTheBars();
    void recordingFromTheLeftBar();

private:
    // The lesson with a child that plays `script` once it has the class (class 0, "Maths").
    void startLesson(const QStringList& script);
    // What the child read after the class.
    QByteArray commands() const;
    void screenshot(const QString& name) const;

    FakeChildFolder m_child{{}};
    MainUI* m_ui = nullptr;
    VloClassMainWindow* m_lesson = nullptr;
    QStringList m_shown;
};

namespace {
const char kClassCommand[] = "vlo_cilf-0-Maths";

QPushButton* barButton(QWidget* bar, const char* name)
{
    return bar ? bar->findChild<QPushButton*>(QLatin1String(name)) : nullptr;
}
} // namespace

void tst_VloLessonResults::initTestCase()
{
    QVERIFY(!m_child.path().isEmpty());
    QCOMPARE(initVloHandle(), 0);
    VloPageQueryHandler::install();
    // No sound server: recordings get their silent sound track.
    qputenv("PULSE_SERVER", "unix:" + m_child.filePath("no-server").toUtf8());
    VloShowFile::setHandler([this](const QString& path) { return m_shown << path, true; });
}

void tst_VloLessonResults::cleanupTestCase()
{
    VloShowFile::setHandler({});
    VloFileChooser::setAnswerer({});
    uninitVloHandle();
}

void tst_VloLessonResults::cleanup()
{
    delete m_ui;
    m_ui = nullptr;
    m_lesson = nullptr;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

void tst_VloLessonResults::startLesson(const QStringList& script)
{
    QVERIFY(m_child.setScript(QStringList{"wait vlo_cilf"} + script));
    m_ui = new MainUI;
    m_lesson = m_ui->lessonWindow();
    m_ui->setGeometry(QGuiApplication::primaryScreen()->geometry());
    m_ui->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ui));
    m_ui->setClassInfo(0, "Maths");
    VLO_TRY_VERIFY_WITH_TIMEOUT(m_child.log().contains("read " + QString(kClassCommand)),
                                FakeChildFolder::kWaitMs);
}

QByteArray tst_VloLessonResults::commands() const
{
    const QByteArray input = m_child.reads().join();
    return input.startsWith(kClassCommand) ? input.mid(int(strlen(kClassCommand))) : "<no class> " + input;
}

void tst_VloLessonResults::screenshot(const QString& name) const
{
    const QString folder = QStringLiteral(VLO_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png"));
}

void tst_VloLessonResults::exitNamesTheRunningRound_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("command");

    QTest::newRow("write round: the dialog's name") << 3 << "vlo_writerename-0-Unit7";
    QTest::newRow("vote round: the time, no dialog") << 7 << "vlo_voterename-0-\\d{14}";
}

// The exit button while a round runs names the round and leaves the program and its child.
void tst_VloLessonResults::exitNamesTheRunningRound()
{
    QFETCH(int, state);
    QFETCH(QString, command);

    startLesson({"write vlo_gatewaystatus-" + QString::number(state), "sleep 60000"});
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), state, FakeChildFolder::kWaitMs);
    QScopedPointer<VloModalAnswer> naming;
    if (state == 3) {
        naming.reset(new VloModalAnswer(VloModalAnswer::inspectThen(
            [](QWidget* dialog) { dialog->findChild<QLineEdit*>()->setText(QStringLiteral("Unit7")); },
            VloModalAnswer::clickButton("pushButtonSave"))));
    }
    QTest::mouseClick(barButton(m_lesson->toolBar(), "m_exitBtn"), Qt::LeftButton);
    if (naming)
        QVERIFY2(naming->done(), qPrintable(naming->failure()));
    const QRegularExpression exact('^' + command + '$');
    VLO_TRY_VERIFY2_WITH_TIMEOUT(exact.match(QString::fromUtf8(commands())).hasMatch(),
                                 commands().constData(), FakeChildFolder::kWaitMs);
    QVERIFY(m_ui->isVisible());
    QVERIFY(m_lesson->interactionHost()->isChildRunning());
}

// A vote round: the panel at the right edge, then the live result opens the real count page on
// the right half, left of the panel.
void tst_VloLessonResults::voteCountPageBesideThePanel()
{
    // Pens 1 to 3 answered A, B and A in the live (untitled) vote.
    QSharedMemory vote(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
    // As the interaction program's writer does, past what killed programs of other tests left.
    QVERIFY2(VloSharedSegment::create(vote, VloInteractionKeys::kVoteBlockSize),
             qPrintable(vote.errorString()));
    vote.lock();
    auto* block = static_cast<char*>(vote.data());
    std::memset(block, 0, VloInteractionKeys::kVoteBlockSize);
    block[261] = 'A';
    block[261 + 6] = 'B';
    block[261 + 12] = 'A';
    vote.unlock();

    startLesson({"write vlo_gatewaystatus-1", "wait vlo_sgvm", "panel 200", "write vlo_gatewaystatus-7",
                 "wait go", "write vlo_voteresult", "sleep 60000"});
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 1, FakeChildFolder::kWaitMs);
    QTest::mouseClick(barButton(m_lesson->findChild<VloRightBar*>(), "pushButtonVote"), Qt::LeftButton);
    VloInteractionProcessWidget* panel = m_lesson->interactionHost();
    VLO_TRY_VERIFY_WITH_TIMEOUT(panel->isVisible(), FakeChildFolder::kWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 7, FakeChildFolder::kWaitMs);
    const int width = m_lesson->width();
    const int height = m_lesson->height();
    QCOMPARE(panel->geometry(), QRect(width - 200, 0, 200, height));

    BrowerWidget* browser = m_lesson->browser();
    QSignalSpy loaded(BrowserTest::engine(browser->mainView()), &QWebEnginePage::loadFinished);
    panel->writeCommand("go");
    VLO_TRY_VERIFY_WITH_TIMEOUT(browser->isVisible(), FakeChildFolder::kWaitMs);
    QCOMPARE(browser->geometry(), QRect(width / 2, 0, width / 2 - 200, height));
    QVERIFY(loaded.wait(VloWait::kWaitMs) || !loaded.isEmpty());
    QCOMPARE(BrowserTest::engine(browser->mainView())->url(), QUrl("qrc://resources/count.html"));
    const QString rows = QStringLiteral("$('#rows .option').map(function () { return $(this).text() + "
                                        "' ' + $(this).siblings('.count').text(); }).get().join('|')");
    VLO_TRY_COMPARE(BrowserTest::eval(browser->mainView(), rows).toString(), QString("A 2人|B 1人"));
    // The chart's drawing animation ends before the picture is taken.
    QTest::qWait(1500);
    screenshot("lesson_vote_count");
}

// The menu's entries and the bars' buttons reach the child or the services at their moment.
void tst_VloLessonResults::commandsOfTheMenuAndTheBars()
{
    // The clearing question of the child, answered Ok.
    QString asked;
    VloModalAnswer box(VloModalAnswer::inspectThen(
        [&asked](QWidget* window) { asked = window->findChild<QLabel*>("tiplabel")->text(); },
        VloModalAnswer::clickButton("okBtn")));
    startLesson({"write vlo_deletetip-1", "sleep 60000"});
    VLO_TRY_VERIFY2_WITH_TIMEOUT(box.done(), qPrintable(box.failure()), FakeChildFolder::kWaitMs);
    QCOMPARE(asked, QStringLiteral("do you want clear all?"));
    VLO_TRY_COMPARE_WITH_TIMEOUT(commands(), QByteArray("vlo_deletetip-1"), FakeChildFolder::kWaitMs);

    // Saving the board as a picture asks the child for write mode before the file is chosen.
    QStringList captions;
    bool writeModeFirst = false;
    VloFileChooser::setAnswerer([&](bool, const QString& caption, const QString&) {
        captions << caption;
        if (caption == QLatin1String("Save Image")) {
            QDeadlineTimer deadline(VloWait::kWaitMs);
            while (!commands().endsWith("vlo_sgwwm") && !deadline.hasExpired())
                QTest::qWait(20);
            writeModeFirst = commands().endsWith("vlo_sgwwm");
        }
        return QString();
    });
    Action(ACTION_SAVE_AS_PIC)->trigger();
    QVERIFY(writeModeFirst);
    Action(ACTION_EXPORT_TEACH)->trigger();
    Action(ACTION_OPEN_TEACH)->trigger();
    VloFileChooser::setAnswerer({});
    QCOMPARE(captions, (QStringList{"Save Image", "export vlo resource file", "select vlores"}));

    // A vote page's refresh; a person chosen in the device panel shows the panel as it is.
    VloRefreshVoteResult::instance()->refreshVoteResult();
    VLO_TRY_COMPARE_WITH_TIMEOUT(commands(), QByteArray("vlo_deletetip-1vlo_sgwwmvlo_cvwpt"),
                                 FakeChildFolder::kWaitMs);
    QVERIFY(m_lesson->interactionHost()->isHidden());
    emit m_lesson->toolBar()->sigItemClicked({3}, false);
    VLO_TRY_VERIFY_WITH_TIMEOUT(m_lesson->interactionHost()->isVisible(), FakeChildFolder::kWaitMs);
    // Anything the panel's showing wrote reaches the child before this marker.
    m_lesson->interactionHost()->writeCommand(QStringLiteral("marker"));
    VLO_TRY_VERIFY_WITH_TIMEOUT(commands().endsWith("marker"), FakeChildFolder::kWaitMs);
    QCOMPARE(commands(), QByteArray("vlo_deletetip-1vlo_sgwwmvlo_cvwptmarker"));
}

// Start, pause, continue and stop on the left bar; Ok shows the new file.
void tst_VloLessonResults::recordingFromTheLeftBar()
{
    startLesson({"sleep 60000"});
    auto* bar = m_lesson->findChild<VloLeftBar*>();
    QPushButton* start = barButton(bar, "pushButtonStart");
    QVERIFY(start);
    m_shown.clear();
    // Start, pause, continue, stop: the file's length is the time the recording ran, which a busy
    // machine stretches past the seconds asked for, so each click's start and end are taken.
    // Part i runs from click i to click i + 1.
    qint64 clickStart[4] = {};
    qint64 clickEnd[4] = {};
    QElapsedTimer clock;
    clock.start();
    for (int click = 0; click < 3; ++click) {
        clickStart[click] = clock.elapsed();
        QTest::mouseClick(start, Qt::LeftButton);
        clickEnd[click] = clock.elapsed();
        QTest::qWait(1000);
    }
    VloModalAnswer ok(VloModalAnswer::clickButton("okBtn"));
    clickStart[3] = clock.elapsed();
    QTest::mouseClick(barButton(bar, "pushButtonPause"), Qt::LeftButton);
    QVERIFY2(ok.done(), qPrintable(ok.failure()));
    clickEnd[3] = clock.elapsed();

    const QStringList files = QDir(m_child.filePath("record")).entryList(QDir::Files);
    QCOMPARE(files.size(), 1);
    QVERIFY(QRegularExpression("^\\d{14}\\.mp4$").match(files.first()).hasMatch());
    QCOMPARE(m_shown, QStringList{VloAppDir::path() + "/record/" + files.first()});
    const MediaProbe probe = MediaProbe::read(m_shown.first());
    QVERIFY(probe.ok);
    // As long as the recorded parts, without the pause, which is longer than the margin above.
    const auto part = [&](int i, const qint64* from, const qint64* to) {
        return (to[i + 1] - from[i]) / 1000.0;
    };
    const double recordedInside = part(0, clickEnd, clickStart) + part(2, clickEnd, clickStart);
    const double recordedOutside = part(0, clickStart, clickEnd) + part(2, clickStart, clickEnd);
    const double paused = part(1, clickEnd, clickStart);
    const QString seen = QString("%1 s of video, %2 to %3 s recorded, %4 s paused")
                             .arg(probe.seconds)
                             .arg(recordedInside)
                             .arg(recordedOutside)
                             .arg(paused);
    QVERIFY2(paused > 0.7, qPrintable(seen));
    QVERIFY2(probe.seconds > recordedInside - 0.5 && probe.seconds < recordedOutside + 0.7, qPrintable(seen));
}

VLO_BROWSER_TEST_MAIN(tst_VloLessonResults)
#include "tst_VloLessonResults.moc"
