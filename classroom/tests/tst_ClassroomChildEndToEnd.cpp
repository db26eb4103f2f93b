#include "VloLessonScreen.h"
#include "VloNodePage.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>

#include <utility>

// The classroom program with its real interaction program, as a teacher uses them, on an X
// server of its own: a copy of the built program folder is started, the class chosen with
// xdotool, a receiver plugged in by the scripted driver, a write round started with the Write
// button, its pens seen on the interaction program's node page, their canvases opened there, and
// the program left through its question.
class tst_ClassroomChildEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writeRoundShowsThePanelAndExitEndsTheChild();

private:
    using Window = VloXdotool::Window;

    QImage screenshot(const QString& name = QString()) { return m_screen.shot(name); }

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("classroom_child_")};
};

namespace {
// The screen drawing overlay's back button on its bar.
const QPoint kOverlayBack(282, 51);

// The driver: a gateway is plugged in once the program first looks for one, and reports that it
// is ready once opened. When the write round starts (command 4), the first three pens come
// online and two of them write a stroke.
const int kOnlinePens = 3;
const char kDriverScript[] = "wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                             "wait send=4\nonline 0-2\n"
                             "page 0 1 1\nstroke 0 3000,3000 6000,5000 9000,4000 12000,8000\n"
                             "page 2 1 1\nstroke 2 4000,9000 8000,6000 12000,12000\n";

// Whether two colours differ by at most `tolerance` in each channel: a scaled picture blends a
// little.
bool near(const QColor& a, const QColor& b, int tolerance = 6)
{
    return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
           qAbs(a.blue() - b.blue()) <= tolerance;
}

// The colour of a node page button's picture away from its text and rounded corners.
QColor buttonColour(const char* picture)
{
    return QImage(QStringLiteral(VLO_NODE_IMAGES "/%1.png").arg(picture)).pixelColor(5, 27);
}
} // namespace

void tst_ClassroomChildEndToEnd::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
}

void tst_ClassroomChildEndToEnd::writeRoundShowsThePanelAndExitEndsTheChild()
{
    QVERIFY(m_program.copy(kDriverScript));
    VloStartedProgram program;
    m_program.start(program);
    const QStringList ours{"--class", "Vellopen_Class"};

    const Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    // The interaction program runs from the start, hidden.
    VLO_TRY_COMPARE(m_program.childProcesses().size(), 1);
    const Window board = m_program.enterLesson(choice);
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const VloLessonScreen lesson(screen);
    const QColor kBoard = VloLessonScreen::board();

    // The driver's gateway reached the lesson through the child: the status icon says connected.
    const QImage connected(QStringLiteral(VLO_CLASS_IMAGES "/connected.png"));
    QVERIFY(!connected.isNull());
    const bool shown =
        m_screen.waitForPicture(connected, VloLessonScreen::kStatusIcon, VloWait::kChildWaitMs);
    screenshot("board_connected");
    QVERIFY2(shown, "the status icon does not show the connected receiver");
    QVERIFY(m_program.driverLog().contains(" open -> 0"));

    // Screen drawing: the minimise button hides the board under the overlay, whose back button
    // (on its bar at (w - 500, h - 200)) brings the board back.
    m_xdo.click(lesson.minimiseButton());
    QVERIFY2(m_screen.waitForColour(screen.center(), kBoard, false, VloWait::kChildWaitMs),
             "the board did not hide");
    screenshot("screen_drawing");
    m_xdo.click(QPoint(screen.width() - 500, screen.height() - 200) + kOverlayBack);
    QVERIFY2(m_screen.waitForColour(screen.center(), kBoard, true, VloWait::kChildWaitMs),
             "the board did not come back");
    QVERIFY(m_screen.waitForPicture(connected, VloLessonScreen::kStatusIcon, VloWait::kChildWaitMs));
    QVERIFY(!m_xdo.waitForWindow(ours, screen.size(), VloWait::kChildWaitMs).id.isEmpty());

    // Write: the receiver is put into write mode and the child's window shows as the panel.
    const int lessonHeight = lesson.lessonHeight();
    m_xdo.click(lesson.writeButton());
    QVERIFY2(m_program.waitForDriverLog(" send 4"), qPrintable(m_program.driverLog()));

    const QRect panel = lesson.panel();
    // The child's window has the panel's size (xdotool's position of an embedded window is not
    // reliable), and the screen shows it at the right edge.
    QString seen = m_program.waitForChildSize(panel.size(), VloWait::kChildWaitMs);
    const std::pair<int, QColor> buttons[] = {
        {2, buttonColour("icon_contrast")}, {1, buttonColour("icon_preview")}, {0, buttonColour("icon_end")}};
    // The pens that came online with the round are counted on the node page, and its buttons
    // are drawn.
    const QImage withPanel = m_screen.waitForShot(
        [&](const QImage& shot) {
            if (VloNodePage::onlineCount(shot, panel.topLeft()) != kOnlinePens)
                return false;
            for (const auto& [fromBottom, colour] : buttons) {
                if (!near(shot.pixelColor(VloNodePage::button(panel, fromBottom).center() + QPoint(0, -20)),
                          colour))
                    return false;
            }
            return true;
        },
        VloWait::kChildWaitMs, "write_panel");
    QVERIFY2(seen == QString(" %1x%2").arg(panel.width()).arg(panel.height()),
             qPrintable("the interaction window does not have the panel's size:" + seen));
    // The page is not of one colour (its list has a scroll bar on the right): the board ends
    // where the panel begins.
    for (const int y : {10, lessonHeight / 2, lessonHeight - 10}) {
        QVERIFY(withPanel.pixelColor(panel.left(), y) != kBoard);
        QVERIFY(withPanel.pixelColor(panel.right(), y) != kBoard);
        QCOMPARE(withPanel.pixelColor(panel.left() - 1, y), kBoard);
    }

    // The panel is the write round's node page: the online label over the full width, the online
    // students' rows before the offline ones, and the write mode's buttons at the bottom.
    QCOMPARE(VloNodePage::onlineCount(withPanel, panel.topLeft()), kOnlinePens);
    for (const int x : {panel.left(), panel.center().x(), panel.right()})
        QCOMPARE(withPanel.pixelColor(x, 2), VloNodePage::onlineLabelBack());
    for (int row = 0; row <= kOnlinePens; ++row) {
        const QColor shown = withPanel.pixelColor(panel.left() + 5, VloNodePage::kOnlineLabel.height() +
                                                                        row * VloNodePage::kRowHeight + 5);
        QVERIFY2((shown == VloNodePage::offlineRow()) == (row == kOnlinePens),
                 qPrintable(QString("row %1 shows %2").arg(row).arg(shown.name())));
    }
    for (const auto& [fromBottom, colour] : buttons) {
        const QRect button = VloNodePage::button(panel, fromBottom);
        for (const QPoint& at : {button.topLeft() + QPoint(5, 25), button.center() + QPoint(0, -20),
                                 button.bottomRight() + QPoint(-5, -25)}) {
            QVERIFY2(near(withPanel.pixelColor(at), colour),
                     qPrintable(QString("(%1, %2) shows %3, not the button's %4")
                                    .arg(at.x())
                                    .arg(at.y())
                                    .arg(withPanel.pixelColor(at).name(), colour.name())));
        }
    }

    // Show all: the node page opens the online pens' canvases and widens itself to half the
    // screen; the lesson window keeps it at the right edge, the node page still on its right.
    m_xdo.click(VloNodePage::button(panel, 1).center());
    const QRect wide = lesson.widePanel();
    seen = m_program.waitForChildSize(wide.size(), VloWait::kChildWaitMs);
    const QImage withCanvases = m_screen.waitForShot(
        [&](const QImage& shot) {
            return shot.pixelColor(wide.left(), lessonHeight / 2) != kBoard &&
                   VloNodePage::onlineCount(shot, panel.topLeft()) == kOnlinePens &&
                   near(shot.pixelColor(VloNodePage::button(panel, 0).topLeft() + QPoint(5, 25)),
                        buttonColour("icon_end"));
        },
        VloWait::kChildWaitMs, "write_show_all");
    QVERIFY2(seen == QString(" %1x%2").arg(wide.width()).arg(wide.height()),
             qPrintable("the interaction window did not widen to half the screen:" + seen));
    for (const int y : {10, lessonHeight / 2, lessonHeight - 10}) {
        QVERIFY(withCanvases.pixelColor(wide.left(), y) != kBoard);
        QCOMPARE(withCanvases.pixelColor(wide.left() - 1, y), kBoard);
    }
    QCOMPARE(VloNodePage::onlineCount(withCanvases, panel.topLeft()), kOnlinePens);
    QVERIFY(near(withCanvases.pixelColor(VloNodePage::button(panel, 0).topLeft() + QPoint(5, 25)),
                 buttonColour("icon_end")));

    // Exit through the question: the tool bar's exit button at its left end, then OK.
    m_xdo.click(lesson.exitButton());
    const Window question = m_xdo.waitForWindow(ours, VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
             "the exit question was not drawn");
    screenshot("exit_question");
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(program);
    QCOMPARE(m_program.childProcesses(), QStringList());
}

QTEST_MAIN(tst_ClassroomChildEndToEnd)
#include "tst_ClassroomChildEndToEnd.moc"
