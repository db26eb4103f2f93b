#include "IVloFileOperation.h"
#include "Storemod.h"
#include "SubjectKnowleMgr.h"
#include "VideoDraw.h"
#include "VloAppDir.h"
#include "VloHandwritingPath.h"
#include "VloLessonScreen.h"
#include "VloNodePage.h"
#include "VloProgramCheck.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QLineF>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <limits>
#include <list>
#include <map>

// A lesson's two rounds as a teacher runs them with the classroom program, its real interaction
// program and the scripted receiver, on an X server of its own: a write round of two pens ended
// by the tool bar's exit button and named in the naming dialog, whose handwriting files the
// interaction program leaves, then a vote of three pens whose count page opens beside the panel.
class tst_ClassroomRoundsEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeRoundNamedAtExitLeavesTheHandwriting();
    void voteOfThreePensShowsTheCounts();
    void cleanupTestCase();

private:
    using Window = VloXdotool::Window;

    QImage screenshot(const QString& name = QString()) { return m_screen.shot(name); }
    // Waits until the count page in `page` shows a pie of options A and B whose areas stand as
    // `aPerB`, and no option C; `seen` tells what it showed last.
    bool waitForShares(const QRect& page, double aPerB, QString* seen);
    // Waits until the node page in `panel` counts `pens` online pens.
    bool waitForOnlineCount(const QRect& panel, int pens);
    // The shown windows of the classroom program other than the board.
    QList<Window> dialogs() const;
    // The handwriting files the interaction program left, by knowledge point and pen.
    std::map<int, QList<int>> handwritingFiles() const;

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("classroom_rounds_")};
    VloStartedProgram m_process;
    QRect m_screenRect;
};

namespace {
struct PenStroke
{
    int node;
    int page;
    int pageCount;
    QVector<QPoint> points;
};

// What the pens write in the write round, in the order they write it: pen 1 one stroke on its
// only page, pen 2 a stroke on page 2 of 2 and then one on page 1. The handwriting file of a
// pen holds its strokes in page order.
const PenStroke kWritten[] = {
    {0, 1, 1, {{3000, 3000}, {6000, 5000}, {9000, 4000}, {12000, 8000}}},
    {1, 2, 2, {{4000, 9000}, {8000, 6000}, {12000, 12000}}},
    {1, 1, 2, {{15000, 2000}, {15500, 6000}, {16000, 11000}, {18000, 12000}}},
};
const int kWritingPens = 2;
// The distance of a pen's samples along a line, in pen units.
const int kSampleSpacing = 150;
// The vote's answers of pens 1 to 3.
const char kAnswers[] = "0=A 1=B 2=A";
// The answers when the count page asks again: pen 3 changed to B.
const char kChangedAnswers[] = "0=A 1=B 2=B";
const int kVotingPens = 3;
// The count page's chart colours of the first three options.
const QColor kChipA(0xc9, 0x27, 0x36);
const QColor kChipB(0x2c, 0x46, 0x53);
const QColor kChipC(0x58, 0xa1, 0xa7);
// The count page's refresh button from the page's top right corner.
const QPoint kRefreshButton(-113, 32);
// The naming dialog (20 pixels less each way without a compositing manager), its name box and
// its Cancel and Save buttons from its centre, and the name the teacher gives the round.
const QSize kNaming(480, 270);
const QPoint kNamingEdit(31, 32);
const QPoint kNamingSave(170, 86);
const QPoint kNamingCancel(78, 86);
const char kRecordName[] = "Fractions";
// How far the fitted strokes in the files may stray from the written lines and their corners, in
// pen units (the page is 22600 by 16650 of them): the fitter smooths, it does not move a line.
const double kFitTolerance = 100;

// The driver: a gateway plugged in and ready. A write round (command 4) is reported as the
// receiver's state 3; the pens write and then come online, so that the node page counts them
// only after their strokes have reached the canvases; the round's end (command 5) brings the
// state back. A vote (multiple choice on) is state 7; three pens are online and answer when the
// program asks for the result (command 2), one of them differently at its second request; the
// vote's end (command 3) brings the state back.
QByteArray driverScript()
{
    QByteArray script = "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                        "wait send=4\ngateway 3\n";
    for (const PenStroke& stroke : kWritten) {
        script += QStringLiteral("page %1 %2 %3\nstroke %1")
                      .arg(stroke.node)
                      .arg(stroke.page)
                      .arg(stroke.pageCount)
                      .toLatin1();
        // A pen samples its line densely.
        script +=
            QStringLiteral(" %1,%2").arg(stroke.points.first().x()).arg(stroke.points.first().y()).toLatin1();
        for (int i = 1; i < stroke.points.size(); ++i) {
            const QLineF segment(stroke.points.at(i - 1), stroke.points.at(i));
            const int steps = std::max(1, int(segment.length() / kSampleSpacing));
            for (int step = 1; step <= steps; ++step) {
                const QPoint point = segment.pointAt(double(step) / steps).toPoint();
                script += QStringLiteral(" %1,%2").arg(point.x()).arg(point.y()).toLatin1();
            }
        }
        script += '\n';
    }
    script += QStringLiteral("online 0-%1\n").arg(kWritingPens - 1).toLatin1();
    script += "wait send=5\ngateway 1\nonline none\n";
    script += "wait voteMulit=1\ngateway 7\n";
    script += QStringLiteral("online 0-%1\n").arg(kVotingPens - 1).toLatin1();
    script += QByteArray("wait send=2\nexitvote ") + kAnswers + "\n";
    script += QByteArray("wait send=2 2\nexitvote ") + kChangedAnswers + "\nwait send=3\ngateway 1\n";
    return script;
}

// The strokes a pen wrote, in page order.
QList<QVector<QPoint>> writtenBy(int node)
{
    QList<std::pair<int, QVector<QPoint>>> pages;
    for (const PenStroke& stroke : kWritten) {
        if (stroke.node == node)
            pages.append({stroke.page, stroke.points});
    }
    std::stable_sort(pages.begin(), pages.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<QVector<QPoint>> strokes;
    for (const auto& page : pages)
        strokes << page.second;
    return strokes;
}

// How far `point` lies from the line through `points`, in pen units.
double distanceToLine(const QPoint& point, const QVector<QPoint>& points)
{
    double nearest = std::numeric_limits<double>::max();
    for (int i = 1; i < points.size(); ++i) {
        const QPointF a = points.at(i - 1);
        const QPointF b = points.at(i);
        const QPointF ab = b - a;
        const double t =
            std::clamp(QPointF::dotProduct(point - a, ab) / QPointF::dotProduct(ab, ab), 0.0, 1.0);
        nearest = std::min(nearest, QLineF(point, a + t * ab).length());
    }
    return nearest;
}

// Pixels of `colour` in `area` of `shot`.
int pixelsOf(const QImage& shot, const QRect& area, const QColor& colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (shot.pixel(x, y) == colour.rgb())
                ++count;
        }
    }
    return count;
}

QImage statusPicture(const char* name)
{
    return QImage(QStringLiteral(VLO_CLASS_IMAGES "/%1.png").arg(name));
}
} // namespace

void tst_ClassroomRoundsEndToEnd::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    m_screenRect = QGuiApplication::primaryScreen()->geometry();
    QVERIFY(m_program.copy(driverScript()));
    m_program.start(m_process);
    const Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    QVERIFY2(!m_program.enterLesson(choice).id.isEmpty(), "the board did not show full screen");
    QVERIFY2(m_screen.waitForPicture(statusPicture("connected"), VloLessonScreen::kStatusIcon,
                                     VloWait::kChildWaitMs),
             "the status icon does not show the connected receiver");
}

bool tst_ClassroomRoundsEndToEnd::waitForOnlineCount(const QRect& panel, int pens)
{
    return VloWait::until([&] { return VloNodePage::onlineCount(screenshot(), panel.topLeft()) == pens; },
                          VloWait::kChildWaitMs);
}

bool tst_ClassroomRoundsEndToEnd::waitForShares(const QRect& page, double aPerB, QString* seen)
{
    QElapsedTimer waited;
    waited.start();
    while (true) {
        const QImage shot = screenshot();
        const int a = pixelsOf(shot, page, kChipA);
        const int b = pixelsOf(shot, page, kChipB);
        const int c = pixelsOf(shot, page, kChipC);
        *seen = QString("the chart's shares: A %1, B %2, C %3 pixels").arg(a).arg(b).arg(c);
        // The chart is drawn growing: its shares are only read when they have settled.
        if (b > 0 && std::abs(double(a) / b / aPerB - 1.0) < 0.08 && c == 0) {
            // A moment for the screen to settle before its picture is taken.
            QTest::qWait(1000);
            const QImage settled = screenshot();
            if (pixelsOf(settled, page, kChipA) == a && pixelsOf(settled, page, kChipB) == b)
                return true;
        }
        if (waited.elapsed() > VloWait::kChildWaitMs)
            return false;
        QTest::qWait(500);
    }
}

QList<VloXdotool::Window> tst_ClassroomRoundsEndToEnd::dialogs() const
{
    QList<Window> found;
    for (const Window& window : m_xdo.windows({"--class", "Vellopen_Class"})) {
        if (window.geometry.size() != m_screenRect.size())
            found << window;
    }
    return found;
}

std::map<int, QList<int>> tst_ClassroomRoundsEndToEnd::handwritingFiles() const
{
    std::map<int, QList<int>> files;
    const QRegularExpression name(QStringLiteral("^(\\d+)_(\\d+)\\.tmp$"));
    QDirIterator it(VloHandwritingPath::rootDir(m_program.folder()), QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QRegularExpressionMatch match = name.match(it.fileName());
        if (match.hasMatch())
            files[match.captured(1).toInt()] << match.captured(2).toInt();
    }
    return files;
}

// Write, two pens write, the teacher presses exit while the round runs: the naming dialog (not
// the quit question) shows; cancelled, the round goes on; the second time it takes the round's
// name, the round ends and each pen's handwriting file holds what it wrote, page by page.
void tst_ClassroomRoundsEndToEnd::writeRoundNamedAtExitLeavesTheHandwriting()
{
    const VloLessonScreen lesson(m_screenRect);
    const QRect panel = lesson.panel();
    m_xdo.click(lesson.writeButton());
    QVERIFY2(m_program.waitForDriverLog(" send 4"), qPrintable(m_program.driverLog()));
    QVERIFY2(m_screen.waitForPicture(statusPicture("write_model"), VloLessonScreen::kStatusIcon,
                                     VloWait::kChildWaitMs),
             "the status icon does not show the write round");
    const QString size = m_program.waitForChildSize(panel.size());
    QCOMPARE(size, QString(" %1x%2").arg(panel.width()).arg(panel.height()));
    QVERIFY2(waitForOnlineCount(panel, kWritingPens), "the node page does not count the two pens");
    screenshot("write_panel");

    // The teacher looks at the pens' canvases (show all), then ends the round with exit.
    m_xdo.click(VloNodePage::button(panel, 1).center());
    const QRect wide = lesson.widePanel();
    QCOMPARE(m_program.waitForChildSize(wide.size()), QString(" %1x%2").arg(wide.width()).arg(wide.height()));
    // A moment for the canvases to settle for the picture kept for a person's look.
    QTest::qWait(800);
    screenshot("write_canvases");

    // Exit while the round runs asks for its name, not to quit. Cancel keeps the round running
    // (the pens' canvases stay); the next exit asks again.
    m_xdo.click(lesson.exitButton());
    Window naming = m_xdo.waitForWindow({"--class", "Vellopen_Class"}, kNaming, VloWait::kChildWaitMs);
    QVERIFY2(!naming.id.isEmpty(), "exit did not ask for the round's name");
    QVERIFY2(VloScreenShots::waitUntilSettled(naming.geometry, VloWait::kChildWaitMs),
             "the naming dialog was not drawn");
    screenshot("write_naming");
    QCOMPARE(dialogs().size(), 1);
    m_xdo.click(naming.geometry.center() + kNamingCancel);
    VLO_TRY_COMPARE_WITH_TIMEOUT(dialogs().size(), 0, VloWait::kChildWaitMs);
    m_xdo.click(lesson.exitButton());
    naming = m_xdo.waitForWindow({"--class", "Vellopen_Class"}, kNaming, VloWait::kChildWaitMs);
    QVERIFY2(!naming.id.isEmpty(), "exit did not ask for the round's name again");
    QCOMPARE(dialogs().size(), 1);
    QVERIFY2(VloScreenShots::waitUntilSettled(naming.geometry, VloWait::kChildWaitMs),
             "the naming dialog was not drawn");
    QVERIFY(m_screen.waitForPicture(statusPicture("write_model"), VloLessonScreen::kStatusIcon,
                                    VloWait::kChildWaitMs));
    QVERIFY(screenshot().pixelColor(wide.center()) != VloLessonScreen::board());
    m_xdo.click(naming.geometry.center() + kNamingEdit);
    m_xdo.run({"key", "ctrl+a"});
    m_xdo.run({"type", "--delay", "20", kRecordName});
    m_xdo.click(naming.geometry.center() + kNamingSave);

    // The round ends at the receiver, the state goes back, the panel goes and the program stays.
    QVERIFY2(m_program.waitForDriverLog(" send 5"), qPrintable(m_program.driverLog()));
    QVERIFY2(m_screen.waitForPicture(statusPicture("connected"), VloLessonScreen::kStatusIcon,
                                     VloWait::kChildWaitMs),
             "the status icon does not show the round's end");
    QVERIFY2(m_screen.waitForColour(wide.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the panel still shows after the round");
    QVERIFY(m_xdo.windows({"--name", "^Interaction$"}).isEmpty());
    QCOMPARE(dialogs().size(), 0);
    VLO_VERIFY_RUNNING(m_process);
    screenshot("write_ended");

    // The round is stored under the typed name, and each pen's handwriting file holds its strokes.
    std::map<int, QList<int>> files;
    VloWait::until(
        [&] { return !(files = handwritingFiles()).empty() && files.begin()->second.size() >= kWritingPens; },
        VloWait::kChildWaitMs);
    // One round, ended once: the cancelled naming neither ended it nor stored it.
    QCOMPARE(int(files.size()), 1);
    QCOMPARE(m_program.driverLog().count(" send 5"), 1);
    const int knowledgeId = files.begin()->first;
    QList<int> devices = files.begin()->second;
    std::sort(devices.begin(), devices.end());
    QCOMPARE(devices, QList<int>({1, 2}));

    VloAppDir::setOverride(m_program.folder());
    std::list<sKnowledgeInfo> stored;
    QVERIFY(Storemod().getSubjectMgr()->searchKnowledge(kRecordName, stored));
    QCOMPARE(int(stored.size()), 1);
    QCOMPARE(stored.front().ID, knowledgeId);
    QCOMPARE(QString::fromStdString(stored.front().KnowledgeName), QString(kRecordName));

    for (int node = 0; node < kWritingPens; ++node) {
        // A pen's file is rewritten whole as each of its pages is stored.
        const QList<QVector<QPoint>> written = writtenBy(node);
        QList<QList<int>> strokes;
        int read = -1;
        int parsed = -1;
        VloWait::until(
            [&] {
                std::string json;
                read = IVloFileOperation::readStudentHandwriteData(knowledgeId, node + 1, json);
                strokes.clear();
                parsed = VideoDraw::parseTrace(json, strokes);
                return strokes.size() >= written.size();
            },
            VloWait::kChildWaitMs);
        QCOMPARE(read, int(IVloFileOperation::ReadOk));
        QCOMPARE(parsed, 0);
        QCOMPARE(strokes.size(), written.size());
        for (int s = 0; s < strokes.size(); ++s) {
            const QVector<QPoint>& line = written.at(s);
            QVector<QPoint> points;
            for (const int packed : strokes.at(s))
                points << QPoint(packed >> 15, packed & 0x7FFF);
            QVERIFY(points.size() >= 2);
            double furthest = 0;
            for (const QPoint& point : points)
                furthest = std::max(furthest, distanceToLine(point, line));
            const double start = QLineF(points.first(), line.first()).length();
            const double end = QLineF(points.last(), line.last()).length();
            double corner = 0;
            for (const QPoint& at : line) {
                double nearest = std::numeric_limits<double>::max();
                for (const QPoint& point : points)
                    nearest = std::min(nearest, QLineF(point, at).length());
                corner = std::max(corner, nearest);
            }
            QVERIFY2(furthest <= kFitTolerance && corner <= kFitTolerance && start <= kFitTolerance &&
                         end <= kFitTolerance,
                     qPrintable(QString("pen %1 stroke %2: %3 from the line, %4 from a corner, starts %5 and "
                                        "ends %6 away")
                                    .arg(node + 1)
                                    .arg(s)
                                    .arg(furthest)
                                    .arg(corner)
                                    .arg(start)
                                    .arg(end)));
        }
    }
}

// Vote, three pens answer when the teacher asks for the statistics: the count page opens on the
// right half of the board, left of the panel, with the answers' shares; ending the vote closes
// both.
void tst_ClassroomRoundsEndToEnd::voteOfThreePensShowsTheCounts()
{
    const VloLessonScreen lesson(m_screenRect);
    const QRect panel = lesson.panel();
    m_xdo.click(lesson.voteButton());
    QVERIFY2(m_program.waitForDriverLog(" voteMulit 1"), qPrintable(m_program.driverLog()));
    QVERIFY2(m_screen.waitForPicture(statusPicture("select_model"), VloLessonScreen::kStatusIcon,
                                     VloWait::kChildWaitMs),
             "the status icon does not show the vote");
    QCOMPARE(m_program.waitForChildSize(panel.size()),
             QString(" %1x%2").arg(panel.width()).arg(panel.height()));
    QVERIFY2(waitForOnlineCount(panel, kVotingPens), "the node page does not count the three pens");
    screenshot("vote_panel");

    m_xdo.click(VloNodePage::button(panel, 2).center());
    QVERIFY2(m_program.waitForDriverLog(" send 2"), qPrintable(m_program.driverLog()));
    const QRect page = lesson.countPage();
    QVERIFY2(m_screen.waitForColour(page.topLeft() + QPoint(10, 10), Qt::white, true, VloWait::kChildWaitMs),
             "the count page did not show");
    // The pie: A answered by two pens, B by one, C by none.
    QString shares;
    const bool counted = waitForShares(page, 2.0, &shares);
    const QImage shot = screenshot("vote_count");
    QVERIFY2(counted, qPrintable(shares));
    for (const int y : {10, page.height() / 2, page.bottom() - 10}) {
        QCOMPARE(shot.pixelColor(page.left() - 1, y), VloLessonScreen::board());
        QCOMPARE(shot.pixelColor(page.left() + 2, y), QColor(Qt::white));
        QCOMPARE(shot.pixelColor(page.right() - 2, y), QColor(Qt::white));
    }
    QCOMPARE(VloNodePage::onlineCount(shot, panel.topLeft()), kVotingPens);

    // The page's refresh asks the receiver again through both programs; pen 3 has changed its
    // answer to B by then, and the page shows the new shares in its place.
    m_xdo.click(QPoint(page.right(), page.top()) + kRefreshButton);
    QVERIFY2(m_program.waitForDriverLog(" send 2", VloWait::kChildWaitMs, 2),
             qPrintable(m_program.driverLog()));
    const bool recounted = waitForShares(page, 0.5, &shares);
    screenshot("vote_count_refreshed");
    QVERIFY2(recounted, qPrintable(shares));
    QVERIFY(screenshot().pixelColor(page.topLeft() + QPoint(10, 10)) == Qt::white);

    // The end button: the vote is named at once, the page and the panel go.
    m_xdo.click(VloNodePage::button(panel, 0).center());
    QVERIFY2(m_program.waitForDriverLog(" send 3"), qPrintable(m_program.driverLog()));
    QVERIFY2(m_screen.waitForPicture(statusPicture("connected"), VloLessonScreen::kStatusIcon,
                                     VloWait::kChildWaitMs),
             "the status icon does not show the vote's end");
    QVERIFY2(m_screen.waitForColour(page.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the count page still shows after the vote");
    QVERIFY2(m_screen.waitForColour(panel.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the panel still shows after the vote");
    QCOMPARE(dialogs().size(), 0);
}

void tst_ClassroomRoundsEndToEnd::cleanupTestCase()
{
    // Whatever the checks below find, nothing of the programs outlives the test: outside a process
    // namespace of its own the interaction program outlives a killed parent.
    auto stop = qScopeGuard([this] {
        m_process.killOnPurpose();
        for (const QString& pid : m_program.childProcesses())
            ::kill(pid.toInt(), SIGKILL);
    });
    // A program that ended before this (a crash in a round) fails here, naming how it ended.
    VLO_VERIFY_RUNNING(m_process);
    // With no round running any more, exit asks to quit and ends both programs.
    const VloLessonScreen lesson(m_screenRect);
    m_xdo.click(lesson.exitButton());
    const Window question = m_xdo.waitForWindow({"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion);
    QVERIFY2(!question.id.isEmpty(), "the quit question did not show after the rounds");
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(m_process);
    QCOMPARE(m_program.childProcesses(), QStringList());
}

QTEST_MAIN(tst_ClassroomRoundsEndToEnd)
#include "tst_ClassroomRoundsEndToEnd.moc"
