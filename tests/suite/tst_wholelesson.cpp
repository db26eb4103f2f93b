#include "IVloFileOperation.h"
#include "VideoDraw.h"
#include "VloAppDir.h"
#include "VloHandwritingPath.h"
#include "VloLessonScreen.h"
#include "VloNodePage.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QScreen>
#include <QtTest>

#include <functional>
#include <limits>
#include <map>

// A whole lesson with a class of sixty pens, as a teacher holds it: the real classroom program
// with its real interaction program, the receiver played by a script this test writes (so it
// knows every point each pen wrote), every step clicked with xdotool on the test's own X server.
// The class is chosen, the teacher draws on the board, the class writes on two pages, the round
// is named, the class votes and the count page shows the answers, the history of today and the
// student tiles are opened, one student's writing is replayed and exported as a video, and the
// lesson is left. Then the files the lesson left behind are read with the project's own readers.
class TestWholeLesson : public QObject
{
    Q_OBJECT

    VloProgramCopy m_program;
    VloScreenShots m_shots{qEnvironmentVariable("VLO_SCREENSHOT_DIR"), QStringLiteral("wholelesson_")};

private slots:
    void initTestCase();
    void wholeLesson();

private:
    using Window = VloXdotool::Window;
    using Strokes = QList<QList<int>>;

    void storeClass();
    QByteArray driverScript();
    void click(const QPoint& at) const { m_program.xdotool().click(at); }
    QString xdotool(const QStringList& arguments) const { return m_program.xdotool().run(arguments); }
    QString driverLog() const { return m_program.driverLog(); }
    bool waitForLog(const QString& text) const
    {
        return m_program.waitForDriverLog(text, VloWait::kChildWaitMs);
    }
    // A window of the classroom program of `size` (or 20 pixels less each way).
    Window waitForWindow(const QSize& size, int timeoutMs = VloWait::kChildWaitMs) const;
    // Waits until `ok` holds for a screenshot.
    bool waitForScreen(const std::function<bool(const QImage&)>& ok, int timeoutMs);
    // Waits until the screen in `area` shows at least `pixels` pixels of `colour` (or, with
    // `same` false, of other colours).
    bool waitForPixels(const QRect& area, const QColor& colour, int pixels, int timeoutMs, bool same = true);
    // The rows of an SQL query on a keyed database of the program's folder, columns joined by "|".
    QStringList storage(const QString& sql) const { return m_program.storage(sql); }
    QStringList studata(const QString& sql) const
    {
        return VloProgramCopy::sqlcipher(m_program.filePath("studata.dat"), "kelva582", sql);
    }
    // The first visible window that `xdotool search` finds for `search`; an empty id when none.
    Window waitForNamedWindow(const QStringList& search, int timeoutMs = VloWait::kChildWaitMs);
    // Waits until ffprobe finds a video stream of some length in `file`.
    bool waitForVideo(const QString& file, int timeoutMs);
    void checkFiles(const QString& video);

    QRect m_screen;
    // What each pen (device number 1 to 60) wrote, page 1 then page 2, in pen units.
    std::map<int, QList<QList<QPoint>>> m_written;
    // The answers of the vote, by option letter.
    std::map<char, int> m_answers;
};

namespace {
const int kPens = 60;
const QString kClassName = QStringLiteral("Class Sixty");
const QString kSubject = QStringLiteral("Maths");
const QString kRoundName = QStringLiteral("Fractions");
// The tool bar's History and device buttons, from the screen's bottom right.
const QPoint kHistoryButton(-245, -35);
const QPoint kDeviceButton(-35, -35);
// The class choice's list under its caption: 40-pixel rows, the temporary class first.
const int kClassRowFromCentre = -44;
// The node page's buttons, counted from its end button: show all in write mode, answer
// statistics in vote mode.
const int kShowAll = 1;
const int kStatistics = 2;
// The naming dialog, its name field and Save, from its centre.
const QSize kNamingDialog(480, 270);
const QPoint kNameField(32, 31);
const QPoint kNameSave(169, 85);
// The count page's colours of the first four options.
const QColor kOptionColours[] = {QColor("#c92736"), QColor("#2c4653"), QColor("#58a1a7"), QColor("#da7e69")};
const char kOptions[] = "ABCD";
// The history pages: the calendar marks today in this colour; the first row of a list of
// subjects or knowledge points; the first student tile.
const QColor kToday("#fffa90");
const QRect kFirstListRow(30, 122, 400, 30);
// The header of the history pages and the place of the third part of its path.
const QColor kHeader("#f7f9fc");
const QRect kThirdCrumb(132, 18, 64, 20);
// The replay's play and export buttons, from the middle of its controls above its bottom.
const int kPlayerControls = -88;
// The first handwriting entry of the student panel.
const QPoint kFirstHandwriting(662, 445);
const QPoint kPlayButton(-66, 0);
const QPoint kExportButton(65, 0);

// The middle of the student tile `index` (from 0): 130 x 128 pixels, fourteen in a row.
QPoint tile(int index)
{
    return QPoint(85 + index % 14 * 130, 125 + index / 14 * 128);
}

// The bounding rectangle of `colour` in `image`.
QRect area(const QImage& image, const QColor& colour)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == colour)
                found |= QRect(x, y, 1, 1);
        }
    }
    return found;
}

// Whether the stored strokes are the written ones in order: the canvas keeps the curve fitter's
// points, so each stored stroke passes by every written point of its stroke and stays within
// their bounds, both within a few pen units.
bool sameStrokes(const QList<QList<int>>& stored, const QList<QList<QPoint>>& written)
{
    const int tolerance = 40;
    if (stored.size() != written.size())
        return false;
    for (int s = 0; s < stored.size(); ++s) {
        QList<QPoint> points;
        for (const int packed : stored[s])
            points << QPoint((packed >> 15) & 0x7FFF, packed & 0x7FFF);
        QRect bounds;
        for (const QPoint& p : written[s]) {
            bounds |= QRect(p, QSize(1, 1));
            int nearest = std::numeric_limits<int>::max();
            for (const QPoint& q : points)
                nearest = qMin(nearest, (q - p).manhattanLength());
            if (nearest > tolerance)
                return false;
        }
        bounds.adjust(-tolerance, -tolerance, tolerance, tolerance);
        for (const QPoint& q : points) {
            if (!bounds.contains(q))
                return false;
        }
    }
    return true;
}

// The stroke pen `node` writes as stroke `stroke` of page `page`: five points in a line, each pen
// in a band of its own.
QList<QPoint> strokePoints(int node, int page, int stroke)
{
    QList<QPoint> points;
    for (int i = 0; i < 5; ++i)
        points << QPoint(2500 + page * 6000 + stroke * 2000 + i * 300, 1200 + node * 220 + i * 140);
    return points;
}
} // namespace

void TestWholeLesson::initTestCase()
{
    if (!m_program.canRun())
        QSKIP("xdotool or the built programs are missing");
    m_screen = QGuiApplication::primaryScreen()->geometry();
}

void TestWholeLesson::storeClass()
{
    QFile list(m_program.filePath("class.csv"));
    QVERIFY(list.open(QIODevice::WriteOnly));
    list.write("No,Group,Name\n");
    for (int device = 1; device <= kPens; ++device)
        list.write(QStringLiteral("%1,%2,Student %1\n").arg(device).arg((device - 1) / 10 + 1).toUtf8());
    list.close();
    // The class is stored the way the demo stores its class: through the class-list import.
    VloStartedProgram import;
    import.setProcessChannelMode(QProcess::ForwardedChannels);
    import.start(m_program.folder() + "/vlo_demo_class", {m_program.folder(), list.fileName(), kClassName});
    VLO_VERIFY_ENDS(import);
}

QByteArray TestWholeLesson::driverScript()
{
    // A gateway once the program looks for one; the pens come online with the write round
    // (state 3), write on two pages and finish with a marker in the log; the round ends (state 1);
    // the vote (state 7) is answered when the program asks for it, and ends.
    QString script = QStringLiteral("wait getDeviceCount\nplug 0x6001\nwait open\ngateway 1\n"
                                    "wait send=4\ngateway 3\nonline 0-59\n");
    for (int node = 0; node < kPens; ++node) {
        QList<QList<QPoint>>& written = m_written[node + 1];
        for (int page = 1; page <= 2; ++page) {
            script += QStringLiteral("page %1 %2 2\n").arg(node).arg(page);
            // Page 1 one stroke, page 2 two.
            for (int stroke = 0; stroke < page; ++stroke) {
                QString line = QStringLiteral("stroke %1").arg(node);
                const QList<QPoint> points = strokePoints(node, page, stroke);
                for (const QPoint& p : points)
                    line += QStringLiteral(" %1,%2").arg(p.x()).arg(p.y());
                script += line + '\n';
                written << points;
            }
        }
    }
    script += QStringLiteral("scribble 1 1 0\nwait send=5\ngateway 1\nwait voteMulit=1\ngateway 7\n"
                             "wait send=2\nexitvote");
    // 27 A, 18 B, 9 C and 6 D.
    for (int node = 0; node < kPens; ++node) {
        const char option = node < 27 ? 'A' : node < 45 ? 'B' : node < 54 ? 'C' : 'D';
        ++m_answers[option];
        script += QStringLiteral(" %1=%2").arg(node).arg(QLatin1Char(option));
    }
    script += QStringLiteral("\nwait send=3\ngateway 1\n");
    return script.toUtf8();
}

TestWholeLesson::Window TestWholeLesson::waitForWindow(const QSize& size, int timeoutMs) const
{
    return m_program.xdotool().waitForWindow({"--class", "Vellopen_Class"}, size, timeoutMs);
}

bool TestWholeLesson::waitForScreen(const std::function<bool(const QImage&)>& ok, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if (ok(m_shots.shot()))
            return true;
        QTest::qWait(300);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

bool TestWholeLesson::waitForPixels(const QRect& area, const QColor& colour, int pixels, int timeoutMs,
                                    bool same)
{
    return waitForScreen(
        [&](const QImage& screen) {
            const QImage image = screen.copy(area);
            int found = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x)
                    found += (image.pixelColor(x, y) == colour) == same;
            }
            return found >= pixels;
        },
        timeoutMs);
}

TestWholeLesson::Window TestWholeLesson::waitForNamedWindow(const QStringList& search, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QList<Window> found = m_program.xdotool().windows(search);
        if (!found.isEmpty())
            return found.first();
        QTest::qWait(300);
    } while (waited.elapsed() < timeoutMs);
    return Window();
}

bool TestWholeLesson::waitForVideo(const QString& file, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        // ffprobe refuses a file not yet whole (exit code 1); a crash fails the test when the probe
        // goes, naming it.
        VloStartedProgram probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0", file});
        probe.waitForFinished(VloWait::kChildWaitMs);
        if (probe.exitStatus() == QProcess::NormalExit)
            probe.endChecked();
        if (probe.exitCode() == 0 &&
            QString::fromUtf8(probe.readAllStandardOutput()).trimmed().toDouble() > 0)
            return true;
        QTest::qWait(500);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

void TestWholeLesson::wholeLesson()
{
    const VloLessonScreen lesson(m_screen);
    QVERIFY(m_program.copy(driverScript()));
    storeClass();
    VloStartedProgram program;
    m_program.start(program);

    // The class choice: the stored class under the temporary one, a subject, go to class.
    const Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs),
             "the class choice was not drawn");
    click(choice.geometry.center() + QPoint(0, kClassRowFromCentre));
    m_shots.shot("class_choice");
    QVERIFY2(!m_program.enterLesson(choice, kSubject).id.isEmpty(), "the board did not show");
    QVERIFY2(m_shots.waitForColour(m_screen.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the board is not drawn");

    // One stroke of the teacher with the mouse: drawn on the board and stored as the open
    // lesson's trail.
    const QPoint from = m_screen.center() - QPoint(400, 200);
    QStringList drag{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 20; ++step)
        drag << "mousemove" << QString::number(from.x() + step * 15)
             << QString::number(from.y() + (step % 5) * 12) << "sleep"
             << "0.02";
    drag << "mouseup"
         << "1";
    xdotool(drag);
    QVERIFY(waitForPixels(QRect(from - QPoint(10, 10), QSize(330, 80)), VloLessonScreen::board(), 150,
                          VloWait::kChildWaitMs, false));
    m_shots.shot("board_stroke");
    VLO_TRY_VERIFY_WITH_TIMEOUT(storage("select count(*) from T_VLO_TRAILS;").value(0).toInt() == 1,
                                VloWait::kChildWaitMs);

    // Write, once the status icon shows the receiver connected: the receiver goes into write
    // mode, the panel shows the sixty pens online, and they write.
    QVERIFY2(m_shots.waitForPicture(QImage(VLO_CLASS_IMAGES "/connected.png"), VloLessonScreen::kStatusIcon,
                                    VloWait::kChildWaitMs),
             "the status icon does not show the receiver connected");
    click(lesson.writeButton());
    QVERIFY2(waitForLog(" send 4"), qPrintable(driverLog()));
    QVERIFY2(waitForLog("# scribble sent 0"), qPrintable(driverLog()));
    const QRect panel = lesson.panel();
    QVERIFY2(m_shots.waitForColour(panel.topLeft() + QPoint(5, 2), VloNodePage::onlineLabelBack(), true,
                                   VloWait::kChildWaitMs),
             "the panel did not show");
    QVERIFY(waitForScreen(
        [&panel](const QImage& screen) { return VloNodePage::onlineCount(screen, panel.topLeft()) == kPens; },
        VloWait::kChildWaitMs));
    m_shots.shot("write_panel");
    // Show all: the canvases of the sixty pens beside the node page, on half the screen.
    click(VloNodePage::button(panel, kShowAll).center());
    QVERIFY2(m_shots.waitForColour(QPoint(m_screen.width() / 2 + 5, lesson.lessonHeight() / 2),
                                   VloLessonScreen::board(), false, VloWait::kChildWaitMs),
             "the canvases did not show");
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(1000);
    m_shots.shot("write_show_all");

    // The node page's end button, then the naming dialog: a name, Save.
    click(VloNodePage::button(panel, 0).center());
    const Window naming = waitForWindow(kNamingDialog, VloWait::kChildWaitMs);
    QVERIFY2(!naming.id.isEmpty(), "the naming dialog did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(naming.geometry, VloWait::kChildWaitMs),
             "the naming dialog was not drawn");
    m_shots.shot("naming");
    click(naming.geometry.center() + kNameField);
    xdotool({"key", "ctrl+a"});
    xdotool({"type", "--delay", "20", kRoundName});
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(300);
    m_shots.shot("naming_typed");
    click(naming.geometry.center() + kNameSave);
    QVERIFY2(waitForLog(" send 5"), qPrintable(driverLog()));
    QVERIFY2(m_shots.waitForColour(panel.topLeft() + QPoint(5, 2), VloLessonScreen::board(), true,
                                   VloWait::kChildWaitMs),
             "the panel did not hide");
    m_shots.shot("write_ended");

    // Vote: the receiver goes into multiple-choice voting and the panel shows the vote's node
    // page; its answer statistics ask the receiver for the answers, and the count page opens on
    // the right half of the board.
    click(lesson.voteButton());
    QVERIFY2(waitForLog(" voteMulit 1"), qPrintable(driverLog()));
    QVERIFY2(m_shots.waitForColour(panel.topLeft() + QPoint(5, 2), VloNodePage::onlineLabelBack(), true,
                                   VloWait::kChildWaitMs),
             "the panel did not show");
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(500);
    m_shots.shot("vote_panel");
    click(VloNodePage::button(panel, kStatistics).center());
    QVERIFY2(waitForLog(" send 2"), qPrintable(driverLog()));
    const QRect countPage = lesson.countPage();
    // The pie's slices take the shares of the answer counts once the chart's animation ended.
    QString shares;
    const bool counted = waitForScreen(
        [&](const QImage& screen) {
            const QImage chart = screen.copy(countPage);
            std::map<char, int> pixels;
            int all = 0;
            for (int y = 0; y < chart.height(); ++y) {
                for (int x = 0; x < chart.width(); ++x) {
                    for (int option = 0; option < 4; ++option) {
                        if (chart.pixelColor(x, y) == kOptionColours[option]) {
                            ++pixels[kOptions[option]];
                            ++all;
                        }
                    }
                }
            }
            shares.clear();
            bool same = all > 2000;
            for (const auto& [option, count] : m_answers) {
                const double shown = double(pixels[option]) / qMax(all, 1);
                shares += QStringLiteral(" %1: %2 of the chart for %3 answers;")
                              .arg(QLatin1Char(option))
                              .arg(shown)
                              .arg(count);
                same = same && qAbs(shown - double(count) / kPens) < 0.03;
            }
            return same;
        },
        VloWait::kChildWaitMs);
    m_shots.shot("vote_count");
    QVERIFY2(counted, qPrintable("the count page does not show the answers:" + shares));
    click(VloNodePage::button(panel, 0).center());
    QVERIFY2(waitForLog(" send 3"), qPrintable(driverLog()));
    // The count page and the panel go.
    QVERIFY2(m_shots.waitForColour(panel.topLeft() + QPoint(5, 2), VloLessonScreen::board(), true,
                                   VloWait::kChildWaitMs),
             "the panel did not hide");
    QVERIFY2(m_shots.waitForColour(countPage.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the count page did not hide");
    m_shots.shot("vote_ended");

    // History: the calendar of this month with today marked; today's subjects, the subject's
    // knowledge points, and the students who wrote for the round.
    const auto at = [this](const QPoint& offset) {
        return QPoint(offset.x() < 0 ? m_screen.right() + 1 + offset.x() : m_screen.left() + offset.x(),
                      offset.y() < 0 ? m_screen.bottom() + 1 + offset.y() : m_screen.top() + offset.y());
    };
    // The sixty students' tiles drawn, and no tile after them.
    const auto sixtyTiles = [](const QImage& screen) {
        for (int index = 0; index <= kPens; ++index) {
            if ((screen.pixelColor(tile(index)) != Qt::white) != (index < kPens))
                return false;
        }
        return true;
    };
    click(at(kHistoryButton));
    const QRect page(0, 0, m_screen.width(), lesson.lessonHeight());
    QVERIFY2(waitForPixels(page, kToday, 400, VloWait::kChildWaitMs), "the calendar does not show today");
    QVERIFY2(VloScreenShots::waitUntilSettled(page, VloWait::kChildWaitMs), "the calendar was not drawn");
    const QRect today = area(m_shots.shot("history_calendar").copy(page), kToday);
    click(today.center());
    QVERIFY2(waitForPixels(kFirstListRow, Qt::white, 30, VloWait::kChildWaitMs, false),
             "today's subjects did not show");
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(500);
    m_shots.shot("history_subjects");
    click(kFirstListRow.center());
    QVERIFY2(waitForPixels(kThirdCrumb, kHeader, 30, VloWait::kChildWaitMs, false),
             "the knowledge points did not show");
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(500);
    m_shots.shot("history_knowledge");
    click(kFirstListRow.center());
    // The sixty students who wrote, in tiles of rows of fourteen.
    QVERIFY2(waitForPixels(QRect(tile(kPens - 1), QSize(1, 1)), Qt::white, 1, VloWait::kChildWaitMs, false),
             "the students' tiles did not show");
    const QImage tiles = m_shots.waitForShot(sixtyTiles, VloWait::kChildWaitMs, "history_students");
    // The page takes clicks only once it has settled.
    QVERIFY2(VloScreenShots::waitUntilSettled(page, VloWait::kChildWaitMs),
             "the history's tiles were not drawn");
    for (int index = 0; index <= kPens; ++index)
        QVERIFY2((tiles.pixelColor(tile(index)) != Qt::white) == (index < kPens),
                 qPrintable(QString::number(index)));

    // Return hides the history again.
    click(at(kDeviceButton));
    QVERIFY2(m_shots.waitForColour(m_screen.center(), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the history did not hide");

    // The device button: the student page of the class, the sixty students' tiles; a tile opens
    // the student's panel with the round's handwriting, which opens the replay in a pop-up.
    click(at(kDeviceButton));
    QVERIFY2(waitForPixels(QRect(tile(kPens - 1), QSize(1, 1)), Qt::white, 1, VloWait::kChildWaitMs, false),
             "the student page did not show");
    const QImage classTiles = m_shots.waitForShot(sixtyTiles, VloWait::kChildWaitMs, "student_tiles");
    // The page takes clicks only once it has settled.
    QVERIFY2(VloScreenShots::waitUntilSettled(page, VloWait::kChildWaitMs), "the student page was not drawn");
    for (int index = 0; index <= kPens; ++index)
        QVERIFY2((classTiles.pixelColor(tile(index)) != Qt::white) == (index < kPens),
                 qPrintable(QString::number(index)));
    click(tile(0));
    const bool handwriting = waitForScreen(
        [](const QImage& screen) {
            const QColor play = screen.pixelColor(kFirstHandwriting);
            return play.blue() > 200 && play.red() < 60;
        },
        VloWait::kChildWaitMs);
    m_shots.shot("student_panel");
    QVERIFY2(handwriting, "the student panel shows no handwriting");
    click(kFirstHandwriting);

    // The replay: play draws the writing; the export asks for a file and writes the video.
    const Window player = waitForNamedWindow({"--name", "_vloplayer$"});
    QVERIFY2(!player.id.isEmpty(), "the replay did not open");
    const QRect popup = player.geometry;
    const QPoint controls(popup.center().x(), popup.bottom() + 1 + kPlayerControls);
    // The page is there once its control bar darkens the page under it.
    const QPoint bar = controls + QPoint(-250, 0);
    QVERIFY2(waitForScreen(
                 [&bar](const QImage& screen) {
                     const QColor shown = screen.pixelColor(bar);
                     return shown.red() == shown.blue() && shown.red() > 110 && shown.red() < 170;
                 },
                 VloWait::kChildWaitMs),
             "the replay page did not load");
    QVERIFY2(VloScreenShots::waitUntilSettled(popup, VloWait::kChildWaitMs), "the replay page was not drawn");
    click(controls + kPlayButton);
    // The student's three strokes drawn dark on the page.
    const bool drawn = waitForScreen(
        [&popup](const QImage& screen) {
            const QImage page = screen.copy(popup.adjusted(0, 0, 0, -popup.height() / 2));
            int dark = 0;
            for (int y = 0; y < page.height(); ++y) {
                for (int x = 0; x < page.width(); ++x)
                    dark += page.pixelColor(x, y).lightness() < 100;
            }
            return dark > 60;
        },
        VloWait::kChildWaitMs);
    QVERIFY2(drawn, "the replay draws nothing");
    // A moment for the screen to settle for the picture kept for a person's look.
    QTest::qWait(2000);
    m_shots.shot("replay");
    click(controls + kExportButton);
    const Window dialog = waitForNamedWindow({"--name", "^export mp4 file$"});
    QVERIFY2(!dialog.id.isEmpty(), "the export asks for no file");
    // Without a window manager the keyboard goes where the pointer is.
    xdotool({"mousemove", QString::number(dialog.geometry.center().x()),
             QString::number(dialog.geometry.center().y())});
    QVERIFY2(VloScreenShots::waitUntilSettled(dialog.geometry, VloWait::kChildWaitMs),
             "the export dialog was not drawn");
    const QString video = m_program.folder() + "/student1.mp4";
    xdotool({"type", "--delay", "10", video});
    m_shots.shot("export_dialog");
    xdotool({"key", "Return"});
    QVERIFY2(waitForVideo(video, 2 * VloWait::kChildWaitMs), qPrintable(video));
    m_shots.shot("exported");
    // Return hides the student page.
    click(at(kDeviceButton));
    QVERIFY2(m_shots.waitForColour(QPoint(100, 500), VloLessonScreen::board(), true, VloWait::kChildWaitMs),
             "the student page did not hide");

    // Leaving the lesson: the exit button, the question, OK.
    click(lesson.exitButton());
    const Window question = waitForWindow(VloLessonScreen::kQuestion, VloWait::kChildWaitMs);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
             "the exit question was not drawn");
    m_shots.shot("exit_question");
    click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    VLO_VERIFY_ENDS(program);

    checkFiles(video);
}

void TestWholeLesson::checkFiles(const QString& video)
{
    // storage.dat: sound, the class of sixty stored.
    QCOMPARE(storage("PRAGMA integrity_check;").value(0), QStringLiteral("ok"));
    const QString classId =
        storage(QStringLiteral("select ClassID from T_VLO_CLASS where ClassName = '%1';").arg(kClassName))
            .value(0);
    QVERIFY(classId.toInt() > 0);
    QCOMPARE(storage("select count(*) from T_VLO_STU where ClassID = " + classId + ";").value(0),
             QString::number(kPens));
    // The trails table holds the open lesson only: the exit emptied it.
    QCOMPARE(storage("select count(*) from T_VLO_TRAILS;").value(0), QStringLiteral("0"));

    // studata.dat: the subject of the lesson for the class, the round as its knowledge point.
    const QStringList subjects = studata("select ID, ClassID, SubjectName from TSubject;");
    QCOMPARE(subjects.size(), 1);
    const QStringList subject = subjects.value(0).split('|');
    QCOMPARE(subject.mid(1), (QStringList{classId, kSubject}));
    const QStringList knowledge =
        studata("select ID, SubjectID, KnowledgeName, KnowledgeText from TKnowledge;");
    QCOMPARE(knowledge.size(), 1);
    const QStringList point = knowledge.value(0).split('|');
    QCOMPARE(point.mid(1, 2), (QStringList{subject.value(0), kRoundName}));
    QVERIFY2(point.value(3).toInt() >= 1, qPrintable(knowledge.value(0)));
    const int knowledgeId = point.value(0).toInt();

    // Sixty handwriting files, each holding what its pen wrote, page 1 then page 2.
    VloAppDir::setOverride(m_program.folder());
    for (int device = 1; device <= kPens; ++device) {
        std::string json;
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(knowledgeId, device, json), 0);
        Strokes strokes;
        QCOMPARE(VideoDraw::parseTrace(json, strokes), 0);
        QVERIFY2(sameStrokes(strokes, m_written[device]),
                 qPrintable(QStringLiteral("device %1: %2").arg(device).arg(QString::fromStdString(json))));
    }
    VloAppDir::setOverride(QString());
    const QFileInfo first(VloHandwritingPath::filePath(m_program.folder(), knowledgeId, 1));
    QCOMPARE(first.dir().entryList({QStringLiteral("%1_*").arg(knowledgeId)}, QDir::Files).size(), kPens);

    // The video: H.264 of the replay's size.
    VloStartedProgram probe;
    probe.start("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height", "-of", "csv=p=0", video});
    VLO_VERIFY_ENDS(probe);
    QCOMPARE(QString::fromUtf8(probe.readAllStandardOutput()).trimmed(), QStringLiteral("h264,530,720"));
}

QTEST_MAIN(TestWholeLesson)
#include "tst_wholelesson.moc"
