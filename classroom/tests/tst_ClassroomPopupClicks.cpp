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

// Clicks on the classroom program's tool bar while one of its pop-ups is open, with and without a
// compositing manager, quick (press and release in one xdotool call, as a tap on a touch board)
// and slow (the button held until the pop-up has closed): each click acts once, as if the pop-up
// had not been there, and the tool bar marks the tool in use; a pop-up's own button closes it.
// The board tells what a click did: each check draws a stroke, stored as a pen (0) or eraser (2)
// trail of its page, or not at all in select mode.
class tst_ClassroomPopupClicks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clicksWhileAPopUpIsOpen_data();
    void clicksWhileAPopUpIsOpen();

private:
    using Tool = VloLessonScreen::Tool;

    enum class Pace
    {
        Quick,
        Slow
    };

    // What the rounds of one pace found: the clicks on other buttons that acted once with the
    // right tool marked, the pop-ups that their own button closed, and the first failure.
    struct Tally
    {
        int acted = 0;
        int closed = 0;
        QString failure;
    };

    // One round of clicks at `pace`, starting and ending with the pen as the tool; false at its
    // first failure, after which the lesson's state is not known and the pace's rounds end.
    bool round(Pace pace, int number, Tally& tally);
    // Clicks `tool` (quickly, no pop-up open) and waits for its pop-up.
    QString openPopUp(Tool tool);
    // Clicks `at` at `pace` while a pop-up is open.
    void clickClosing(const QPoint& at, Pace pace);
    // A plain click on `tool` when it is not the tool in use, so that it becomes the tool.
    QString choose(Tool tool);
    // Waits until no pop-up shows and the tool bar marks `tool` alone; saved as `shot` if named.
    QString waitForMarked(Tool tool, const QString& shot = QString());
    // A stroke across the board in row `row` (one row for each step of a round).
    void stroke(int row);
    // Waits until the lesson has stored `expected` trails ("<type> <page>"), and takes them.
    QString expectTrails(const QStringList& expected);
    QStringList trails() const;

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("popup_clicks_")};
    QRect m_rect;
    QString m_desktop; // the pictures' prefix
    QStringList m_trails;
    int m_page = 0;
};

namespace {

using Tool = VloLessonScreen::Tool;

const char* nameOf(Tool tool)
{
    static const char* const names[] = {"select", "pen", "eraser", "zoom", "pic"};
    return names[int(tool)];
}

QStringList point(const QPoint& at)
{
    return {"mousemove", QString::number(at.x()), QString::number(at.y())};
}

// The pop-ups are white panels; where they open the board is dark and nothing is drawn.
bool popUpShown(const QImage& image, const VloLessonScreen& lesson)
{
    const QRect band = lesson.toolPopUpBand() & image.rect();
    int white = 0;
    for (int y = band.top(); y <= band.bottom(); y += 2) {
        for (int x = band.left(); x <= band.right(); x += 2) {
            if (image.pixel(x, y) == qRgb(0xff, 0xff, 0xff))
                ++white;
        }
    }
    return white > 200;
}

// The tools over the green line that the tool bar draws under the tool in use.
QStringList markedTools(const QImage& image, const VloLessonScreen& lesson)
{
    QStringList marked;
    for (Tool tool : {Tool::Select, Tool::Pen, Tool::Eraser, Tool::Zoom}) {
        const QRgb pixel = image.pixel(lesson.toolMark(tool));
        if (qGreen(pixel) > 170 && qRed(pixel) > 120 && qRed(pixel) < 200 && qBlue(pixel) < 90)
            marked << nameOf(tool);
    }
    return marked;
}

} // namespace

void tst_ClassroomPopupClicks::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
}

void tst_ClassroomPopupClicks::clicksWhileAPopUpIsOpen_data()
{
    QTest::addColumn<bool>("composited");
    QTest::newRow("no compositor") << false;
    QTest::newRow("xcompmgr") << true;
}

void tst_ClassroomPopupClicks::clicksWhileAPopUpIsOpen()
{
    QFETCH(bool, composited);
    if (composited && !VloCompositingManager::available())
        QSKIP("xcompmgr is not installed");
    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(composited);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    m_desktop = composited ? QStringLiteral("composited_") : QStringLiteral("plain_");
    m_rect = QGuiApplication::primaryScreen()->geometry();
    const QString start = waitForMarked(Tool::Pen);
    QVERIFY2(start.isEmpty(), qPrintable("at the start: " + start));

    // The first stroke tells the page the lesson starts on.
    m_trails.clear();
    stroke(0);
    QVERIFY2(QTest::qWaitFor([this] { return !trails().isEmpty(); }, VloWait::kWaitMs),
             "the first stroke was not stored");
    m_trails = trails();
    QCOMPARE(m_trails.size(), 1);
    QVERIFY(m_trails.first().startsWith(QLatin1String("0 ")));
    m_page = m_trails.first().section(QLatin1Char(' '), 1).toInt();

    const int rounds = 5;
    QStringList failures;
    for (Pace pace : {Pace::Quick, Pace::Slow}) {
        Tally tally;
        for (int number = 1; number <= rounds && round(pace, number, tally); ++number) {
        }
        const char* paceName = pace == Pace::Quick ? "quick" : "slow";
        qInfo("%s (%s): %d of %d clicks on select, new page, pen and eraser acted once with the right tool "
              "marked; %d of %d pop-ups closed by their own button%s",
              paceName, composited ? "xcompmgr" : "no compositor", tally.acted, 4 * rounds, tally.closed,
              2 * rounds, tally.failure.isEmpty() ? "" : "; the rounds stopped at the first failure");
        if (!tally.failure.isEmpty()) {
            failures << QStringLiteral("%1: %2").arg(paceName, tally.failure);
            qWarning("%s: %s", paceName, qPrintable(tally.failure));
            // The next pace starts from the pen as the tool, without a pop-up, on a new page whose
            // first stroke comes after whatever the failed round still stores. The eraser is
            // chosen first, so that the pen's click sets the board's tool whatever the bar marks.
            m_xdo.run({"key", "Escape"});
            QVERIFY2(choose(Tool::Eraser).isEmpty(), "the eraser could not be chosen again");
            QVERIFY2(choose(Tool::Pen).isEmpty(), "the pen could not be chosen again");
            m_xdo.run(point(VloLessonScreen(m_rect).newPageButton()) + QStringList{"click", "1"});
            stroke(6);
            auto pageOf = [](const QString& trail) { return trail.section(QLatin1Char(' '), 1).toInt(); };
            const bool fresh = QTest::qWaitFor(
                [&] {
                    m_trails = trails();
                    if (m_trails.isEmpty() || !m_trails.last().startsWith(QLatin1String("0 ")))
                        return false;
                    for (int i = 0; i + 1 < m_trails.size(); ++i) {
                        if (pageOf(m_trails[i]) >= pageOf(m_trails.last()))
                            return false;
                    }
                    return true;
                },
                VloWait::kWaitMs);
            QVERIFY2(fresh, "no pen stroke on a new page after the failure");
            m_page = pageOf(m_trails.last());
        }
    }
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
    session.askToClose();
    VLO_VERIFY_ENDS(session.program());
}

bool tst_ClassroomPopupClicks::round(Pace pace, int number, Tally& tally)
{
    const VloLessonScreen lesson(m_rect);
    // The first round's looks are kept for a person to check; a failure's always.
    const QString shot =
        QStringLiteral("%1%2_%3_").arg(m_desktop, pace == Pace::Quick ? "quick" : "slow").arg(number);
    auto keep = [&](const QString& name) { return number == 1 ? shot + name : QString(); };
    // Runs the checks of one step in order; the first that fails is the round's failure.
    auto step = [&](const QString& what, std::initializer_list<std::function<QString()>> checks) {
        for (const auto& check : checks) {
            const QString failure = check();
            if (!failure.isEmpty()) {
                tally.failure = QStringLiteral("round %1, %2: %3").arg(number).arg(what, failure);
                m_screen.shot(shot + "failed");
                return false;
            }
        }
        return true;
    };
    const QString page = QString::number(m_page);

    // Eraser, from the pen's pop-up.
    if (!step("eraser from the pen's pop-up", {[&] { return openPopUp(Tool::Pen); },
                                               [&] {
                                                   m_screen.shot(keep("pen_popup"));
                                                   clickClosing(lesson.toolButton(Tool::Eraser), pace);
                                                   return waitForMarked(Tool::Eraser, keep("eraser"));
                                               },
                                               [&] {
                                                   stroke(1);
                                                   return expectTrails(m_trails + QStringList{"2 " + page});
                                               }}))
        return false;
    ++tally.acted;

    // Pen, from the eraser's pop-up (the eraser is the tool now).
    if (!step("pen from the eraser's pop-up", {[&] { return openPopUp(Tool::Eraser); },
                                               [&] {
                                                   m_screen.shot(keep("eraser_popup"));
                                                   clickClosing(lesson.toolButton(Tool::Pen), pace);
                                                   return waitForMarked(Tool::Pen, keep("pen"));
                                               },
                                               [&] {
                                                   stroke(2);
                                                   return expectTrails(m_trails + QStringList{"0 " + page});
                                               }}))
        return false;
    ++tally.acted;

    // New page, from the pen's pop-up: the next stroke is on the next page.
    const QString nextPage = QString::number(m_page + 1);
    if (!step("new page from the pen's pop-up", {[&] { return openPopUp(Tool::Pen); },
                                                 [&] {
                                                     clickClosing(lesson.newPageButton(), pace);
                                                     return waitForMarked(Tool::Pen, keep("new_page"));
                                                 },
                                                 [&] {
                                                     stroke(3);
                                                     return expectTrails(m_trails +
                                                                         QStringList{"0 " + nextPage});
                                                 }}))
        return false;
    ++tally.acted;
    ++m_page;

    // Select, from the pen's pop-up: its stroke stores nothing, which the round's last stroke
    // shows.
    if (!step("select from the pen's pop-up", {[&] { return openPopUp(Tool::Pen); },
                                               [&] {
                                                   clickClosing(lesson.toolButton(Tool::Select), pace);
                                                   return waitForMarked(Tool::Select, keep("select"));
                                               }}))
        return false;
    stroke(4);

    // The zoom button closes its own pop-up and opens none.
    if (!step("the zoom's own button", {[&] { return openPopUp(Tool::Zoom); },
                                        [&] {
                                            m_screen.shot(keep("zoom_popup"));
                                            clickClosing(lesson.toolButton(Tool::Zoom), pace);
                                            return waitForMarked(Tool::Zoom, keep("zoom_closed"));
                                        }}))
        return false;
    ++tally.closed;

    // The pen button closes its own pop-up and opens none; the pen is still the tool, and the
    // stroke in select mode stored nothing.
    const QString current = QString::number(m_page);
    if (!step("the pen's own button",
              {[&] { return choose(Tool::Pen); }, [&] { return openPopUp(Tool::Pen); },
               [&] {
                   clickClosing(lesson.toolButton(Tool::Pen), pace);
                   return waitForMarked(Tool::Pen, keep("pen_closed"));
               },
               [&] {
                   stroke(5);
                   return expectTrails(m_trails + QStringList{"0 " + current});
               }}))
        return false;
    ++tally.closed;
    ++tally.acted; // select
    return true;
}

QString tst_ClassroomPopupClicks::openPopUp(Tool tool)
{
    const VloLessonScreen lesson(m_rect);
    m_xdo.run(point(lesson.toolButton(tool)) + QStringList{"click", "1"});
    const QImage look = m_screen.waitForShot([&](const QImage& image) { return popUpShown(image, lesson); },
                                             VloWait::kChildWaitMs);
    return popUpShown(look, lesson) ? QString()
                                    : QStringLiteral("the %1 pop-up did not open").arg(nameOf(tool));
}

void tst_ClassroomPopupClicks::clickClosing(const QPoint& at, Pace pace)
{
    if (pace == Pace::Quick) {
        m_xdo.run(point(at) + QStringList{"click", "1"});
        return;
    }
    // Held until the program has taken the press: the pop-up has closed.
    m_xdo.run(point(at) + QStringList{"mousedown", "1"});
    const VloLessonScreen lesson(m_rect);
    m_screen.waitForShot([&](const QImage& image) { return !popUpShown(image, lesson); },
                         VloWait::kChildWaitMs);
    m_xdo.run({"mouseup", "1"});
}

QString tst_ClassroomPopupClicks::choose(Tool tool)
{
    const VloLessonScreen lesson(m_rect);
    if (!markedTools(m_screen.shot(), lesson).contains(nameOf(tool)))
        m_xdo.run(point(lesson.toolButton(tool)) + QStringList{"click", "1"});
    return waitForMarked(tool);
}

QString tst_ClassroomPopupClicks::waitForMarked(Tool tool, const QString& shot)
{
    const VloLessonScreen lesson(m_rect);
    const QStringList wanted{nameOf(tool)};
    const QImage look = m_screen.waitForShot(
        [&](const QImage& image) {
            return !popUpShown(image, lesson) && markedTools(image, lesson) == wanted;
        },
        VloWait::kChildWaitMs, shot);
    if (popUpShown(look, lesson))
        return QStringLiteral("a pop-up is open");
    const QStringList marked = markedTools(look, lesson);
    if (marked != wanted)
        return QStringLiteral("the tool bar marks \"%1\", not %2").arg(marked.join(", "), nameOf(tool));
    return QString();
}

void tst_ClassroomPopupClicks::stroke(int row)
{
    const QPoint from(m_rect.left() + 300, m_rect.top() + 120 + row * 60);
    QStringList hand = point(from) + QStringList{"mousedown", "1"};
    for (int step = 1; step <= 8; ++step)
        hand << point(from + QPoint(step * 40, (step % 2) * 10));
    hand << "mouseup"
         << "1";
    m_xdo.run(hand);
}

QString tst_ClassroomPopupClicks::expectTrails(const QStringList& expected)
{
    QStringList stored;
    const bool enough =
        QTest::qWaitFor([&] { return (stored = trails()).size() >= expected.size(); }, VloWait::kWaitMs);
    if (!enough || stored != expected)
        return QStringLiteral("stored trails %1, not %2").arg(stored.join(", "), expected.join(", "));
    m_trails = stored;
    return QString();
}

QStringList tst_ClassroomPopupClicks::trails() const
{
    return m_program.storage(
        QStringLiteral("select Trail_Type || ' ' || Page_Index from T_VLO_TRAILS order by Trail_ID;"));
}

QTEST_MAIN(tst_ClassroomPopupClicks)
#include "tst_ClassroomPopupClicks.moc"
