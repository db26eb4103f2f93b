#include "CStorageInterface.h"
#include "VloAppDir.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloStorageDefine.h"
#include "VloWait.h"
#include "VloXdotool.h"

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The classroom program as a teacher uses it, on its own X server: a copy of the built program
// folder is started, the class is chosen and a stroke drawn with xdotool, and the program is
// left through its question. Every start runs in a process namespace of its own where the
// system allows one, so the program's scan for leftover interaction programs sees only its own.
class tst_ClassroomEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void teacherDrawsAStrokeAndExits_data();
    void teacherDrawsAStrokeAndExits();
    void closingTheClassChoiceEndsWithoutABoard();
    void teacherOpensTheStudentAndHistoryPages();

private:
    using Window = VloXdotool::Window;

    void copyProgram(const QString& language);
    // The program may have ended already while the test waited for something else.
    void startProgram(QProcess& process);
    // Waits for a visible window of the program of this size.
    Window waitForWindow(const QSize& size, int timeoutMs = VloWait::kChildWaitMs);
    // Starts the program, chooses the class and waits for the full-screen board.
    void startLesson(QProcess& program);
    // Pixels of the lesson window (the screen above the tool bar) that differ from `before`.
    static int changedLessonPixels(const QImage& before, const QImage& after);
    void screenshot(const QString& name);
    std::vector<tagTrails> storedTrails(int page);

    QString m_bin;
    VloXdotool m_xdo;
    bool m_ownNamespace = false;
    QScopedPointer<QTemporaryDir> m_folder;
};

namespace {

// xdotool's search for the program's windows.
QStringList programWindows()
{
    return {"--class", "Vellopen_Class"};
}

// The class-choice dialog and the exit question have fixed sizes (the splash screen, shown
// first, has another), 20 pixels less each way without a compositing manager (no shadow band);
// their controls, from their centres.
const QSize kClassChoice(520, 348);
const QSize kQuestion(400, 160);
const QPoint kQuestionOk(65, 48);
const QPoint kSubjectBox(-43, 122);
const QPoint kGoClass(190, 122);
const QPoint kExitChoice(98, 122);
// The tool bar's 70-pixel buttons: the device (student page) button at its right end, History
// three buttons to its left, exit at its left end. While a page shows, its button turns into
// the return button at the right end.
const int kToolBarHeight = 70;
const QPoint kDeviceButton(-35, -35);
const QPoint kHistoryButton(-245, -35);
const QPoint kReturnButton(-35, -35);
const QPoint kExitButton(34, -37);
// How long a page may take to show or hide on a loaded machine.
const int kPageShows = VloWait::kChildWaitMs;
} // namespace

void tst_ClassroomEndToEnd::initTestCase()
{
    m_bin = qEnvironmentVariable("VLO_APP_BIN");
    QVERIFY(QFile::exists(m_bin + "/Vellopen_Class"));
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    m_ownNamespace = QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) == 0;
    if (!m_ownNamespace)
        qInfo("no process namespace: the program's leftover scan sees this user's processes");
}

void tst_ClassroomEndToEnd::copyProgram(const QString& language)
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    QVERIFY(VloProgramCopy::copyProgramFolder(m_bin, m_folder->path(), language.toLatin1()));
}

void tst_ClassroomEndToEnd::startProgram(QProcess& process)
{
    const QString program = m_folder->filePath("Vellopen_Class");
    process.setWorkingDirectory(QDir::rootPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The embedded browser keeps its profile under the home folder: one of the copy's own.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", m_folder->filePath("home"));
    process.setProcessEnvironment(environment);
    if (m_ownNamespace)
        process.start("unshare", {"--pid", "--fork", "--kill-child", "--mount-proc", program});
    else
        process.start(program, QStringList());
    QVERIFY(process.waitForStarted());
}

tst_ClassroomEndToEnd::Window tst_ClassroomEndToEnd::waitForWindow(const QSize& size, int timeoutMs)
{
    return m_xdo.waitForWindow(programWindows(), size, timeoutMs);
}

void tst_ClassroomEndToEnd::screenshot(const QString& name)
{
    const QString folder = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
}

std::vector<tagTrails> tst_ClassroomEndToEnd::storedTrails(int page)
{
    // A second connection to the lesson's own storage.dat, opened with the same key setting.
    VloAppDir::setOverride(m_folder->path());
    std::vector<tagTrails> trails;
    CStorageInterface storage;
    storage.getNoteTrails(trails, page);
    VloAppDir::setOverride(QString());
    return trails;
}

void tst_ClassroomEndToEnd::teacherDrawsAStrokeAndExits_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "1";
    QTest::newRow("Chinese") << "0";
}

void tst_ClassroomEndToEnd::teacherDrawsAStrokeAndExits()
{
    QFETCH(QString, language);
    copyProgram(language);
    VloStartedProgram program;
    startProgram(program);

    const Window choice = waitForWindow(kClassChoice);
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs),
             "the class choice was not drawn");

    // A second start meanwhile ends at once and shows nothing.
    VloStartedProgram second;
    startProgram(second);
    VLO_VERIFY_ENDS(second);
    QCOMPARE(m_xdo.windows(programWindows()).size(), 1);

    screenshot("class-choice-" + QString(QTest::currentDataTag()));
    m_xdo.click(choice.geometry.center() + kSubjectBox);
    m_xdo.run({"type", "--delay", "20", "Maths"});
    m_xdo.click(choice.geometry.center() + kGoClass);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Window board = waitForWindow(screen.size());
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");
    QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kChildWaitMs), "the board was not drawn");

    // One stroke on the board.
    const QPoint from = screen.center() - QPoint(300, 100);
    m_xdo.run({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int step = 1; step <= 15; ++step)
        m_xdo.run(
            {"mousemove", QString::number(from.x() + step * 30), QString::number(from.y() + step * 12)});
    m_xdo.run({"mouseup", "1"});

    // The stroke is in storage.dat while the lesson runs, on page 1.
    std::vector<tagTrails> trails;
    VLO_TRY_COMPARE(int((trails = storedTrails(1)).size()), 1);
    screenshot("board-" + QString(QTest::currentDataTag()));
    QCOMPARE(trails.front().Trail_Type, 0);
    QVERIFY(QByteArray::fromStdString(trails.front().Trail_Data).contains("\"Trace\""));

    // Exit through the question: the tool bar's exit button at its left end, then OK.
    m_xdo.click(QPoint(screen.left() + 34, screen.bottom() - 37));
    const Window question = waitForWindow(kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
             "the exit question was not drawn");
    screenshot("exit-question-" + QString(QTest::currentDataTag()));
    m_xdo.click(question.geometry.center() + kQuestionOk);
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomEndToEnd::closingTheClassChoiceEndsWithoutABoard()
{
    copyProgram("1");
    VloStartedProgram program;
    startProgram(program);
    const Window choice = waitForWindow(kClassChoice);
    QVERIFY(!choice.id.isEmpty());
    QVERIFY2(VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs),
             "the class choice was not drawn");
    m_xdo.click(choice.geometry.center() + kExitChoice);
    // Until the program has ended, no full-screen board ever shows.
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    bool boardShown = false;
    VloWait::until(
        [&] {
            for (const Window& window : m_xdo.windows(programWindows()))
                boardShown = boardShown || window.geometry.width() >= screen.width();
            return boardShown || !VloProgramCheck::ended(program).isEmpty();
        },
        VloWait::kChildWaitMs);
    QVERIFY2(!boardShown, "a board showed");
    // Leaving the class choice ends the program with 255.
    program.expectExitCode(255);
    VLO_VERIFY_ENDS(program);
    // No page was shown, yet the browser's console log is there from the start.
    QVERIFY(QFileInfo(m_folder->filePath("home/.cache/zanzan/browser/web-console.log")).isFile());
}

void tst_ClassroomEndToEnd::startLesson(QProcess& program)
{
    startProgram(program);
    const Window choice = waitForWindow(kClassChoice);
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs),
             "the class choice was not drawn");
    m_xdo.click(choice.geometry.center() + kSubjectBox);
    m_xdo.run({"type", "--delay", "20", "Maths"});
    m_xdo.click(choice.geometry.center() + kGoClass);
    const Window board = waitForWindow(QGuiApplication::primaryScreen()->geometry().size());
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");
    // What a window manager does with a window that maps full screen: it gets the keyboard.
    m_xdo.run({"windowfocus", "--sync", board.id});
    QVERIFY2(VloScreenShots::waitUntilSettled(board.geometry, VloWait::kChildWaitMs),
             "the board was not drawn");
}

int tst_ClassroomEndToEnd::changedLessonPixels(const QImage& before, const QImage& after)
{
    int changed = 0;
    for (int y = 0; y < before.height() - kToolBarHeight; y += 2) {
        for (int x = 0; x < before.width(); x += 2)
            changed += before.pixel(x, y) != after.pixel(x, y);
    }
    return changed;
}

void tst_ClassroomEndToEnd::teacherOpensTheStudentAndHistoryPages()
{
    copyProgram("1");
    VloStartedProgram program;
    startLesson(program);
    if (QTest::currentTestFailed())
        return;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    auto grab = [] { return QGuiApplication::primaryScreen()->grabWindow(0).toImage(); };
    auto at = [&screen](const QPoint& offset) {
        return QPoint(offset.x() < 0 ? screen.right() + 1 + offset.x() : screen.left() + offset.x(),
                      screen.bottom() + 1 + offset.y());
    };
    // A page changes a good part of the window (the calendar's header and month take about a
    // tenth of it); once hidden, the board is back as it was. Every second pixel each way counts.
    const int covered = screen.width() * (screen.height() - kToolBarHeight) / 4 / 20;
    const QImage board = grab();
    // Looks at the screen twice a second: grabbing it without pause keeps the X server too busy
    // for the program's own drawing.
    auto waitForLesson = [&](bool pageShown) {
        QElapsedTimer waited;
        waited.start();
        do {
            const int changed = changedLessonPixels(board, grab());
            if (pageShown ? changed > covered : changed < covered / 10)
                return true;
            QTest::qWait(500);
        } while (waited.elapsed() < kPageShows);
        return false;
    };

    // The student page of the chosen class over the lesson window, then back to the board.
    m_xdo.click(at(kDeviceButton));
    QVERIFY2(waitForLesson(true), "the page did not show");
    // The page renders in the copy's own render process.
    const QString renderProcess = QFileInfo(m_folder->filePath("Vellopen_Sub")).canonicalFilePath();
    auto rendering = [&renderProcess] {
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == renderProcess)
                return true;
        }
        return false;
    };
    VLO_TRY_VERIFY2(rendering(), qPrintable(renderProcess));
    // The tiles of the 60 students.
    QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kChildWaitMs),
             "the student page was not drawn");
    screenshot("student-page");
    m_xdo.click(at(kReturnButton));
    QVERIFY2(waitForLesson(false), "the page did not hide");

    // The history calendar likewise, from the History button, once it is back on the bar.
    const QRect historyButton(at(kHistoryButton) - QPoint(35, 35), QSize(70, 70));
    VLO_TRY_COMPARE_WITH_TIMEOUT(QGuiApplication::primaryScreen()
                                     ->grabWindow(0, historyButton.x(), historyButton.y(), 70, 70)
                                     .toImage(),
                                 board.copy(historyButton), VloWait::kChildWaitMs);
    m_xdo.click(at(kHistoryButton));
    QVERIFY2(waitForLesson(true), "the page did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kChildWaitMs),
             "the history page was not drawn");
    // The calendar's search box has the keyboard.
    const QImage calendar = grab();
    const QRect searchBox(screen.right() - 260, screen.top() + 5, 240, 45);
    m_xdo.run({"type", "--delay", "20", "abc"});
    VLO_TRY_VERIFY_WITH_TIMEOUT(calendar.copy(searchBox) != QGuiApplication::primaryScreen()
                                                                ->grabWindow(0, searchBox.x(), searchBox.y(),
                                                                             searchBox.width(),
                                                                             searchBox.height())
                                                                .toImage(),
                                VloWait::kChildWaitMs);
    screenshot("history-page");
    m_xdo.click(at(kReturnButton));
    QVERIFY2(waitForLesson(false), "the page did not hide");

    m_xdo.click(at(kExitButton));
    const Window question = waitForWindow(kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
             "the exit question was not drawn");
    m_xdo.click(question.geometry.center() + kQuestionOk);
    VLO_VERIFY_ENDS(program);
}

QTEST_MAIN(tst_ClassroomEndToEnd)
#include "tst_ClassroomEndToEnd.moc"
