#include "VloBoardLesson.h"
#include "VloCompositingManager.h"
#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloWait.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QtTest>

// The teacher's pen pop-up on the classroom program's board, with and without a compositing
// manager: the pen button opens it, a colour is chosen in it, and the press that closes it is
// the start of a stroke on the board, which must be drawn in the new colour and stored.
class tst_ClassroomPenPopupStroke : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void closingPressDrawsAStroke_data();
    void closingPressDrawsAStroke();

private:
    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("pen_popup_")};
};

namespace {

const QColor kRed(0xff, 0x00, 0x00);
// The stored colour of a red pen stroke: its ARGB value as decimal text.
const char kRedTrail[] = "4294901760";

// The pixels inside `area` that `match`, as their bounding box (empty when none).
template <typename Match> QRect pixelsWhere(const QImage& image, const QRect& area, Match match)
{
    QRect found;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (match(image.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

QRect pixelsOf(const QImage& image, const QRect& area, const QColor& colour)
{
    return pixelsWhere(image, area, [&colour](QRgb pixel) { return pixel == colour.rgb(); });
}

// A thin red line on the dark board is blended at its edges: red enough counts.
QRect redStroke(const QImage& image, const QRect& area)
{
    return pixelsWhere(image, area, [](QRgb pixel) {
        return qRed(pixel) >= 120 && qGreen(pixel) < 70 && qBlue(pixel) < 70;
    });
}

} // namespace

void tst_ClassroomPenPopupStroke::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
}

void tst_ClassroomPenPopupStroke::closingPressDrawsAStroke_data()
{
    QTest::addColumn<bool>("composited");
    QTest::newRow("no compositor") << false;
    QTest::newRow("xcompmgr") << true;
}

void tst_ClassroomPenPopupStroke::closingPressDrawsAStroke()
{
    QFETCH(bool, composited);
    const QString tag = composited ? QStringLiteral("composited_") : QStringLiteral("plain_");

    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed");
    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(composited);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // The pen is the chosen tool from the start: a press on its button opens the pen pop-up above
    // it, whose red colour button is found on the screen.
    const QPoint pen = VloLessonScreen(screen).toolButton(VloLessonScreen::Tool::Pen);
    const QRect popUpArea(pen.x() - 50, screen.bottom() - VloLessonScreen::kToolBarHeight - 240, 320, 240);
    m_xdo.click(pen);
    QRect red;
    const bool opened = QTest::qWaitFor(
        [&] { return !(red = pixelsOf(m_screen.shot(), popUpArea, kRed)).isEmpty(); }, VloWait::kChildWaitMs);
    m_screen.shot(tag + "open");
    QVERIFY2(opened, "the pen pop-up did not open above the pen button");

    // Red is chosen: its button shows the check mark, and the pop-up stays open.
    m_xdo.click(red.center());
    QVERIFY2(m_screen.waitForColour(red.center(), kRed, false, VloWait::kChildWaitMs),
             "the red button was not checked");
    m_screen.shot(tag + "red_chosen");

    // A stroke across the board whose press closes the pop-up.
    const QPoint from(screen.left() + 300, screen.top() + 300);
    QStringList hand{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 20; ++step) {
        hand << "mousemove" << QString::number(from.x() + step * 20)
             << QString::number(from.y() + (step % 5) * 8) << "sleep"
             << "0.02";
    }
    hand << "mouseup"
         << "1";
    m_xdo.run(hand, VloWait::kChildWaitMs);

    // The pop-up is gone, and the stroke is on the board in red from where the press was, and
    // stored as the lesson's one red pen trail.
    QVERIFY2(m_screen.waitForColour(red.center(), kRed, false, VloWait::kChildWaitMs),
             "the pen pop-up did not close");
    const QRect strokeArea(from - QPoint(20, 20), QSize(460, 80));
    QRect drawn;
    const bool stroke =
        QTest::qWaitFor([&] { return (drawn = redStroke(m_screen.shot(), strokeArea)).width() > 300; },
                        VloWait::kChildWaitMs);
    m_screen.shot(tag + "stroke");
    QVERIFY2(pixelsOf(m_screen.shot(), popUpArea, kRed).isEmpty(), "the pen pop-up is still open");
    QVERIFY2(
        stroke,
        qPrintable(QStringLiteral("red on the board along the stroke: %1 pixels wide").arg(drawn.width())));
    QVERIFY2(drawn.left() <= from.x() + 20,
             qPrintable(QStringLiteral("the stroke starts at x = %1, not at the press").arg(drawn.left())));
    const QString trails = QStringLiteral("select Trail_Type || ' ' || Trail_Color from T_VLO_TRAILS;");
    VLO_TRY_COMPARE(m_program.storage(trails), QStringList{QStringLiteral("0 ") + kRedTrail});

    // Exit through the question: the tool bar's exit button at its left end, then OK.
    const VloLessonScreen lesson(screen);
    m_xdo.click(lesson.exitButton());
    const VloXdotool::Window question =
        m_xdo.waitForWindow({"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(program);
}

QTEST_MAIN(tst_ClassroomPenPopupStroke)
#include "tst_ClassroomPenPopupStroke.moc"
