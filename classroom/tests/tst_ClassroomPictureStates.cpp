#include "PictureFiles.h"
#include "VloBoardLesson.h"
#include "VloBoardPinger.h"
#include "VloBytesRead.h"
#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloWindowPing.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <mutex>
#include <thread>

// The classroom program on the test's X server, as a teacher sees pictures on its board: each one
// shows, shows a frame with a loading sign while it decodes, or, when it cannot be shown, is taken
// off with the red tip (inserted) or stays as a frame that says so (stored). A picture that
// cannot finish holds no other back, page turns never show the bare board, a page left before
// its picture came keeps a thumbnail with it, and the board reads no picture file for a size.
class tst_ClassroomPictureStates : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void aPictureThatCannotFinishHoldsNoOtherBack();
    void aStoredPictureThatFailsIsAFrame();
    void pageTurnsNeverShowTheBareBoard();
    void aPageLeftBeforeItsPictureCameKeepsItsThumbnail();
    void wheelStepsReadNoFileOnTheBoardsThread();

private:
    // Stored records of pictures of that file.
    int storedPictures(const QString& file) const;
    int logLinesAbout(const QString& file) const;
    // Whether one of the tips on screen writes in red.
    bool redTipShows(const VloBoardLesson& session) const;
    QRect screen() const { return QGuiApplication::primaryScreen()->geometry(); }

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("picture_states_")};
};

namespace {

// The fill of a picture's frame while it loads, and when it cannot be shown (the board's own).
const QColor kLoadingFill(0xe8, 0xee, 0xf4);
const QColor kFailedFill(0xf4, 0xe4, 0xe4);

// Close enough for a plain JPEG's colour.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// Where `colour` shows above the tool bar, within what a plain JPEG's colour may stray; a frame's
// fill, drawn by the board itself, exactly.
QRect areaOf(const QImage& shot, const QColor& colour)
{
    const bool frame = colour == kLoadingFill || colour == kFailedFill;
    return VloScreenShots::areaOf(shot, colour, VloLessonScreen::kToolBarHeight, frame ? 0 : 12);
}

// A plain JPEG of `size` whose frame header follows `fill` bytes of 0xFF after its start of
// image: libjpeg skips the fill, and whoever looks for the picture's size reads all of it.
bool writeJpegAfterFill(const QString& path, const QSize& size, const QColor& colour, qint64 fill)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "JPEG"))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(jpeg.left(2)) != 2)
        return false;
    const QByteArray block(1 << 20, char(0xff));
    for (qint64 written = 0; written < fill; written += block.size()) {
        if (file.write(block) != block.size())
            return false;
    }
    return file.write(jpeg.mid(2)) == jpeg.size() - 2;
}

// A PNG whose header is sound and whose pixel data is not: its size reads, its decode fails.
bool writePngWithBadData(const QString& path, const QSize& size, const QColor& colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    const int data = png.indexOf("IDAT");
    if (data < 0)
        return false;
    for (int i = data + 6; i < data + 40 && i < png.size(); ++i)
        png[i] = char(~png[i]);
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(png) == png.size();
}

// Looks at a few points of the screen every 10 ms, from a thread and a connection to the X server
// of its own, and keeps every look whose colours are not among those allowed.
class ScreenSampler
{
public:
    ScreenSampler(const QList<QPoint>& points, const QList<QColor>& allowed)
        : m_points(points), m_allowed(allowed), m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_thread = std::thread([this] { run(); });
    }
    ~ScreenSampler()
    {
        stop();
        xcb_disconnect(m_connection);
    }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool isValid() const { return m_root != 0; }
    int looks() const { return m_looks; }
    // The colours of the last look.
    QList<QColor> last() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_last;
    }
    QStringList strays() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_strays;
    }

private:
    QColor colourAt(const QPoint& point) const
    {
        xcb_get_image_reply_t* reply =
            xcb_get_image_reply(m_connection,
                                xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              int16_t(point.x()), int16_t(point.y()), 1, 1, ~0u),
                                nullptr);
        if (!reply)
            return QColor();
        QColor colour;
        if (xcb_get_image_data_length(reply) >= 4) {
            const uint8_t* bgrx = xcb_get_image_data(reply);
            colour = QColor(bgrx[2], bgrx[1], bgrx[0]);
        }
        free(reply);
        return colour;
    }
    void run()
    {
        while (!m_stop && isValid()) {
            QList<QColor> look;
            for (const QPoint& point : m_points)
                look << colourAt(point);
            const bool allowed = std::all_of(look.begin(), look.end(), [this](const QColor& colour) {
                return std::any_of(m_allowed.begin(), m_allowed.end(),
                                   [&colour](const QColor& one) { return near(colour, one); });
            });
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_last = look;
                if (!allowed) {
                    QStringList names;
                    for (const QColor& colour : look)
                        names << colour.name();
                    m_strays << names.join(QLatin1Char('/'));
                }
            }
            ++m_looks;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const QList<QPoint> m_points;
    const QList<QColor> m_allowed;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    mutable std::mutex m_mutex;
    QList<QColor> m_last;
    QStringList m_strays;
    std::atomic<int> m_looks{0};
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

void tst_ClassroomPictureStates::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    QVERIFY(VloWindowPing().isValid());
}

int tst_ClassroomPictureStates::storedPictures(const QString& file) const
{
    const QStringList count = m_program.storage(
        QStringLiteral("select count(*) from T_VLO_TRAILS where Trail_Type = 1 and Trail_Data like '%%1%';")
            .arg(QFileInfo(file).fileName()));
    return count.size() == 1 ? count.first().toInt() : -1;
}

int tst_ClassroomPictureStates::logLinesAbout(const QString& file) const
{
    return m_program.logLines().filter(file).size();
}

bool tst_ClassroomPictureStates::redTipShows(const VloBoardLesson& session) const
{
    const QImage shot = m_screen.shot();
    for (const VloXdotool::Window& window : session.tips()) {
        const QRect tip = window.geometry & shot.rect();
        for (int y = tip.top(); y <= tip.bottom(); ++y) {
            for (int x = tip.left(); x <= tip.right(); ++x) {
                const QColor colour = shot.pixelColor(x, y);
                if (colour.red() > 150 && colour.green() < 80 && colour.blue() < 80)
                    return true;
            }
        }
    }
    return false;
}

void tst_ClassroomPictureStates::aPictureThatCannotFinishHoldsNoOtherBack()
{
    // 999 text chunks inflating to 8 MB each: the decoder runs to its CPU limit.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString hostile = files.filePath(QStringLiteral("hostile.png"));
    const QString photo = files.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(PictureFiles::writePngWithTexts(hostile, 999, 8 * 1024 * 1024));
    const QColor green(0x20, 0xc0, 0x40);
    QVERIFY(PictureFiles::writePlain(photo, QSize(1600, 1200), green));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();

    QVERIFY2(session.insertPicture(hostile), "the picture's file dialog was not answered");
    // Its frame holds its place, with the loading sign, while it decodes.
    m_screen.waitForShot([](const QImage& shot) { return areaOf(shot, kLoadingFill).width() >= 96; },
                         VloWait::kWaitMs, QStringLiteral("hostile_loading"));
    QVERIFY2(areaOf(m_screen.shot(), kLoadingFill).width() >= 96, "the picture shows no loading frame");

    QVERIFY2(session.insertPicture(photo), "the picture's file dialog was not answered");
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), green).width() > 400);
    const qint64 shownMs = sinceEnter.elapsed();
    m_screen.shot(QStringLiteral("photo_shown"));
    // Still decoding the other one: neither its failure nor its tip has come.
    QCOMPARE(logLinesAbout(hostile), 0);
    QCOMPARE(session.tips().size(), 0);
    qInfo("the photo showed %lld ms after its Enter, beside a picture still decoding", shownMs);

    // The picture that cannot finish goes with the red tip, and leaves nothing on the page.
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, session.tips().size() >= 1, 2 * VloWait::kChildWaitMs);
    QVERIFY2(redTipShows(session), "the tip does not write in red");
    m_screen.shot(QStringLiteral("hostile_failed"));
    QVERIFY(logLinesAbout(hostile) >= 1);
    QCOMPARE(areaOf(m_screen.shot(), kLoadingFill), QRect());
    QCOMPARE(areaOf(m_screen.shot(), kFailedFill), QRect());
    // The saved page holds the photo alone.
    VLO_TRY_COMPARE(storedPictures(photo), 1);
    QCOMPARE(storedPictures(hostile), 0);

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::aStoredPictureThatFailsIsAFrame()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString picture = files.filePath(QStringLiteral("stored.png"));
    const QColor cyan(0x20, 0xb0, 0xc0);
    const QSize size(400, 300);
    QVERIFY(PictureFiles::writePlain(picture, size, cyan));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(picture), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), cyan).width() >= 398);
    VLO_TRY_COMPARE(storedPictures(picture), 1);
    // On a new page the file changes under the stored picture: its header reads, its data not.
    m_xdo.click(lesson.newPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), cyan).isNull());
    QVERIFY(writePngWithBadData(picture, size, cyan));

    // However often the page is visited, it shows the frame, and the file is decoded once.
    QRect frame;
    for (int visit = 0; visit < 3; ++visit) {
        m_xdo.click(lesson.previousPageButton());
        VLO_TRY_VERIFY_RUNNING(
            program, std::abs((frame = areaOf(m_screen.shot(), kFailedFill)).width() - size.width()) <= 4);
        QVERIFY2(std::abs(frame.height() - size.height()) <= 4,
                 qPrintable(QStringLiteral("the frame is %1 x %2").arg(frame.width()).arg(frame.height())));
        m_xdo.click(lesson.nextPageButton());
        VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), kFailedFill).isNull());
    }
    m_xdo.click(lesson.previousPageButton());
    VLO_TRY_VERIFY_RUNNING(program, !(frame = areaOf(m_screen.shot(), kFailedFill)).isNull());
    m_screen.shot(QStringLiteral("stored_failed"));
    QCOMPARE(logLinesAbout(picture), 1);

    // Selected and dragged by the select tool, then deleted from its menu.
    m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Select));
    const QPoint from = frame.center();
    const QPoint to = from + QPoint(120, 60);
    m_xdo.run({"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"});
    for (int step = 1; step <= 6; ++step) {
        const QPoint at = from + (to - from) * step / 6;
        m_xdo.run({"mousemove", QString::number(at.x()), QString::number(at.y())});
    }
    m_xdo.run({"mouseup", "1"});
    QRect moved;
    VLO_TRY_VERIFY_RUNNING(program,
                           (moved = areaOf(m_screen.shot(), kFailedFill)).center().x() > from.x() + 60);
    m_xdo.run({"mousemove", QString::number(moved.center().x()), QString::number(moved.center().y()), "click",
               "3"});
    const VloXdotool::Window menu =
        m_xdo.waitForWindow({"--class", "Vellopen_Class"}, QSize(200, 140), VloWait::kWaitMs);
    QVERIFY2(!menu.id.isEmpty(), "the picture's menu did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(menu.geometry, VloWait::kWaitMs), "the menu was not drawn");
    m_screen.shot(QStringLiteral("stored_menu"));
    // Delete is its first entry.
    m_xdo.click(QPoint(menu.geometry.center().x(), menu.geometry.top() + menu.geometry.height() / 4));
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), kFailedFill).isNull());
    VLO_TRY_COMPARE(storedPictures(picture), 0);
    QCOMPARE(logLinesAbout(picture), 1);

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::pageTurnsNeverShowTheBareBoard()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString first = files.filePath(QStringLiteral("first.jpg"));
    const QString second = files.filePath(QStringLiteral("second.jpg"));
    const QColor red(0xd0, 0x30, 0x30);
    const QColor blue(0x30, 0x40, 0xd0);
    QVERIFY(PictureFiles::writePlain(first, QSize(4000, 3000), red));
    QVERIFY(PictureFiles::writePlain(second, QSize(6000, 4000), blue));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());
    // Two points that both pictures cover, shrunk to the board's height and centred.
    const QPoint centre(screen().center().x(), lesson.lessonHeight() / 2);
    const QList<QPoint> points{centre + QPoint(-300, -200), centre + QPoint(300, 200)};
    const auto shows = [&points](const QImage& shot, const QColor& colour) {
        return std::all_of(points.begin(), points.end(),
                           [&](const QPoint& point) { return near(shot.pixelColor(point), colour); });
    };

    QVERIFY2(session.insertPicture(first), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, shows(m_screen.shot(), red), VloWait::kChildWaitMs);
    VLO_TRY_COMPARE(storedPictures(first), 1);
    m_xdo.click(lesson.newPageButton());
    VLO_TRY_VERIFY_RUNNING(program, !shows(m_screen.shot(), red));
    QVERIFY2(session.insertPicture(second), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, shows(m_screen.shot(), blue), VloWait::kChildWaitMs);
    VLO_TRY_COMPARE(storedPictures(second), 1);

    // Eight turns, each until the page's picture shows; a picture's loading frame may show
    // between, the bare board never.
    ScreenSampler sampler(points, {red, blue, kLoadingFill});
    QVERIFY(sampler.isValid());
    const auto sampled = [&sampler](const QColor& colour) {
        const QList<QColor> look = sampler.last();
        return !look.isEmpty() &&
               std::all_of(look.begin(), look.end(), [&](const QColor& one) { return near(one, colour); });
    };
    for (int turn = 0; turn < 8; ++turn) {
        const bool back = turn % 2 == 0;
        m_xdo.click(back ? lesson.previousPageButton() : lesson.nextPageButton());
        VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, sampled(back ? red : blue), VloWait::kChildWaitMs);
    }
    sampler.stop();
    qInfo("8 page turns, the board looked at %d times", sampler.looks());
    QVERIFY2(sampler.strays().isEmpty(),
             qPrintable(QStringLiteral("%1 looks showed neither picture nor frame: %2")
                            .arg(sampler.strays().size())
                            .arg(sampler.strays().mid(0, 10).join(QStringLiteral(", ")))));

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::aPageLeftBeforeItsPictureCameKeepsItsThumbnail()
{
    // A scan that takes its decoder seconds: a PNG, which no decoder can read at a smaller scale.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString scan = files.filePath(QStringLiteral("scan.png"));
    const QColor orange(0xe0, 0x90, 0x20);
    QVERIFY(PictureFiles::writePlain(scan, QSize(7999, 8000), orange));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());

    // The page is left once the picture has its place on it and before it shows.
    QVERIFY2(session.insertPicture(scan), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING(program, storedPictures(scan) == 1);
    QVERIFY2(areaOf(m_screen.shot(QStringLiteral("scan_left")), orange).isNull(),
             "the picture came before the page was left");
    m_xdo.click(lesson.newPageButton());

    const QString thumbnail = m_program.filePath(QStringLiteral("notethumbnail/1.jpg"));
    const auto thumbnailCentre = [&thumbnail] {
        const QImage image(thumbnail);
        return image.isNull() ? QColor() : image.pixelColor(image.rect().center());
    };
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, near(thumbnailCentre(), orange), VloWait::kChildWaitMs);

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::wheelStepsReadNoFileOnTheBoardsThread()
{
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString far = files.filePath(QStringLiteral("far.jpg"));
    const QColor blue(0x30, 0x40, 0xd0);
    // Just within the largest file the board takes.
    constexpr qint64 kFill = 63 * 1024 * 1024;
    QVERIFY(writeJpegAfterFill(far, QSize(1200, 800), blue, kFill));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(far), "the picture's file dialog was not answered");
    QRect placed;
    m_screen.waitForShot([&](const QImage& shot) { return (placed = areaOf(shot, blue)).width() >= 1196; },
                         VloWait::kChildWaitMs, QStringLiteral("far_shown"));
    QVERIFY2(placed.width() >= 1196, qPrintable(m_program.logLines().join('\n')));
    m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Select));

    // The GUI thread is the program's first.
    const qint64 before = VloBytesRead::ofThread(pid, pid);
    QVERIFY2(before >= 0, "the program's read count cannot be looked at");
    VloBoardPinger pinger(session.board().id.toUInt(), VloWait::kChildWaitMs, 300);
    pinger.setPhase(QStringLiteral("20 wheel steps were made on a picture whose frame follows 64 MB"));
    const QPoint centre = placed.center();
    m_xdo.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "--repeat",
               "20", "--delay", "30", "5"});
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), blue).width() > placed.width());
    QVERIFY(VloScreenShots::waitUntilSettled(screen(), VloWait::kWaitMs));
    QVERIFY(pinger.settle());
    pinger.stop();
    const qint64 read = VloBytesRead::ofThread(pid, pid) - before;
    m_screen.shot(QStringLiteral("far_zoomed"));
    qInfo("the board answered %d pings, the slowest in %lld ms; its GUI thread read %lld bytes",
          pinger.pings(), pinger.worstMs(), read);
    QVERIFY2(pinger.unanswered().isEmpty(), qPrintable(pinger.unanswered().join(QStringLiteral("; "))));
    QVERIFY2(read < kFill, qPrintable(QStringLiteral("the GUI thread read %1 bytes").arg(read)));

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

QTEST_MAIN(tst_ClassroomPictureStates)
#include "tst_ClassroomPictureStates.moc"
