#include "DecoderProcesses.h"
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
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include <atomic>
#include <csignal>
#include <cstdio>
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
    void aPictureWithTextsShowsLikeAnyOther();
    void theTipNamesItsPicture();
    void pageTurnsNeverShowTheBareBoard();
    void aSeriesOfTurnsIsHeldOnce();
    void aPageLeftBeforeItsPictureCameKeepsItsThumbnail();
    void aNewPictureIsNotDrawnFromAnOldThumbnail_data();
    void aNewPictureIsNotDrawnFromAnOldThumbnail();
    void aPictureDeletedOnAPageShownAgainLeavesNothing();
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

// The outline of a picture's frame while it loads, and the fill of one that cannot be shown (the
// board's own); the light panel a loading frame must never show over the dark board.
const QColor kLoadingInk(0x70, 0x80, 0x90);
const QColor kFailedFill(0xf4, 0xe4, 0xe4);
const QColor kLightPanel(0xe8, 0xee, 0xf4);
// The longest the board keeps the page before a turn on screen.
constexpr int kPageHoldMs = 300;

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
    const bool frame = colour == kLoadingInk || colour == kFailedFill;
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

// A picture of `size` whose left half is `left` and right half `right`, the edge between them
// sharp: the board's own picture of it stays sharp, a thumbnail scaled up blurs it.
bool writeHalves(const QString& path, const QSize& size, const QColor& left, const QColor& right)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(right);
    QPainter(&image).fillRect(QRect(0, 0, size.width() / 2, size.height()), left);
    // Written under another name first: a picture replaced is a new file to the board.
    const QString written = path + QStringLiteral(".new");
    const QByteArray format = QFileInfo(path).suffix().toLatin1();
    // A PNG packed as usual: its plain halves stay far below the largest file the board takes.
    return image.save(written, format.constData(), format == "png" ? -1 : 95) &&
           std::rename(QFile::encodeName(written).constData(), QFile::encodeName(path).constData()) == 0;
}

// Looks at a few points of one row of the screen every 10 ms, and at a small area beside them
// when given one, from a thread and a connection to the X server of its own, and keeps every look
// with its time on the test's clock.
class ScreenSampler
{
public:
    struct Look
    {
        qint64 ms;
        QList<QColor> colours;
        // A digest of the area's pixels: looks with the same area have the same one.
        QByteArray area;
    };

    ScreenSampler(const QList<QPoint>& points, const QElapsedTimer& clock, const QRect& area = QRect())
        : m_points(points), m_area(area), m_clock(clock), m_connection(xcb_connect(nullptr, nullptr))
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
    QVector<Look> looks() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_looks;
    }
    // The colours of the last look.
    QList<QColor> last() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_looks.isEmpty() ? QList<QColor>() : m_looks.last().colours;
    }

private:
    // The pixels of `rect` as the X server holds them, in one request, which it answers between
    // two drawings, never in the middle of one; empty when the request failed.
    QByteArray pixels(const QRect& rect) const
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.x()),
                          int16_t(rect.y()), uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
            nullptr);
        if (!reply)
            return QByteArray();
        const int length = xcb_get_image_data_length(reply);
        QByteArray data(reinterpret_cast<const char*>(xcb_get_image_data(reply)),
                        length >= 4 * rect.width() * rect.height() ? length : 0);
        free(reply);
        return data;
    }
    // The colours of all the points, which lie on one row.
    QList<QColor> colours() const
    {
        int left = m_points.first().x();
        int right = left;
        for (const QPoint& point : m_points) {
            left = std::min(left, point.x());
            right = std::max(right, point.x());
        }
        const QByteArray bgrx = pixels(QRect(left, m_points.first().y(), right - left + 1, 1));
        QList<QColor> colours;
        if (bgrx.isEmpty())
            return colours;
        for (const QPoint& point : m_points) {
            const auto* pixel = reinterpret_cast<const uint8_t*>(bgrx.constData()) + 4 * (point.x() - left);
            colours << QColor(pixel[2], pixel[1], pixel[0]);
        }
        return colours;
    }
    void run()
    {
        while (!m_stop && isValid()) {
            const qint64 ms = m_clock.elapsed();
            // The points first: an area drawn together with them and read after them shows the
            // drawing no earlier than they do.
            const QList<QColor> colours = this->colours();
            const QByteArray area = m_area.isNull()
                                        ? QByteArray()
                                        : QCryptographicHash::hash(pixels(m_area), QCryptographicHash::Md5);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_looks << Look{ms, colours, area};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    const QList<QPoint> m_points;
    const QRect m_area;
    const QElapsedTimer& m_clock;
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    mutable std::mutex m_mutex;
    QVector<Look> m_looks;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// A page of the page-turn tests: a picture of two halves, and what a look at the four points
// (far left, just left of the edge, just right of it, far right) makes of it.
struct HalvesPage
{
    QColor left;
    QColor right;

    // The page, from its picture or from a thumbnail of it.
    bool shown(const QList<QColor>& look) const
    {
        return look.size() == 4 && near(look[0], left) && near(look[3], right);
    }
    // The page's own picture: its edge sharp.
    bool sharp(const QList<QColor>& look) const
    {
        return shown(look) && near(look[1], left) && near(look[2], right);
    }
};

// The tool bar's page counter ("2/5"), fourth from the left.
QRect pageCounter(const QRect& screen)
{
    return QRect(screen.left() + 3 * 70, screen.bottom() + 1 - VloLessonScreen::kToolBarHeight, 70,
                 VloLessonScreen::kToolBarHeight);
}

QString names(const QList<QColor>& look)
{
    QStringList names;
    for (const QColor& colour : look)
        names << colour.name();
    return names.join(QLatin1Char('/'));
}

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
    // A sound picture of 168 MB of pixels, long enough to find its decoder busy with it: stopped
    // there, it cannot finish, and runs to the decoder's wall clock.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString hostile = files.filePath(QStringLiteral("hostile.png"));
    const QString photo = files.filePath(QStringLiteral("photo.jpg"));
    QVERIFY(PictureFiles::writeTransparentPng(hostile, QSize(7000, 6000), 8));
    const QColor green(0x20, 0xc0, 0x40);
    QVERIFY(PictureFiles::writePlain(photo, QSize(1600, 1200), green));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();

    QVERIFY2(session.insertPicture(hostile), "the picture's file dialog was not answered");
    qint64 decoder = 0;
    VLO_TRY_VERIFY_RUNNING(program, (decoder = DecoderProcesses::holdBusy(m_program.programPid())) != 0);
    auto resumeDecoder = qScopeGuard([decoder] { ::kill(pid_t(decoder), SIGCONT); });
    // Its frame holds its place, with the loading sign, while it decodes.
    m_screen.waitForShot([](const QImage& shot) { return areaOf(shot, kLoadingInk).width() >= 96; },
                         VloWait::kWaitMs, QStringLiteral("hostile_loading"));
    QVERIFY2(areaOf(m_screen.shot(), kLoadingInk).width() >= 96, "the picture shows no loading frame");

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
    QCOMPARE(areaOf(m_screen.shot(), kLoadingInk), QRect());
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

void tst_ClassroomPictureStates::aPictureWithTextsShowsLikeAnyOther()
{
    // A black 100 x 100 picture after 999 text chunks inflating to 8 MB each: no pixel needs them.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString texts = files.filePath(QStringLiteral("texts.png"));
    QVERIFY(PictureFiles::writePngWithTexts(texts, 999, 8 * 1024 * 1024));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();

    QVERIFY2(session.insertPicture(texts), "the picture's file dialog was not answered");
    QElapsedTimer sinceEnter;
    sinceEnter.start();
    // As tall as the picture: a tip has a black pill when no compositing manager runs.
    QRect black;
    VLO_TRY_VERIFY_RUNNING(program, (black = areaOf(m_screen.shot(), QColor(Qt::black))).width() >= 96 &&
                                        black.height() >= 96);
    qInfo("the picture with 999 text chunks showed %lld ms after its Enter", sinceEnter.elapsed());
    m_screen.shot(QStringLiteral("texts_shown"));
    QCOMPARE(logLinesAbout(texts), 0);
    QCOMPARE(session.tips().size(), 0);
    VLO_TRY_COMPARE(storedPictures(texts), 1);

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::theTipNamesItsPicture()
{
    // Two files that are no pictures, one of a short name and one of a long one.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString shortName = files.filePath(QStringLiteral("a.png"));
    const QString longName = files.filePath(QStringLiteral("a_picture_whose_name_is_long_enough_to_see.png"));
    for (const QString& path : {shortName, longName}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("no picture at all") > 0);
    }

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const auto widestTip = [&session] {
        int widest = 0;
        for (const VloXdotool::Window& tip : session.tips())
            widest = std::max(widest, tip.geometry.width());
        return widest;
    };

    QVERIFY2(session.insertPicture(shortName), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING(program, session.tips().size() == 1);
    QVERIFY2(redTipShows(session), "the tip does not write in red");
    const int shortWidth = widestTip();
    // Tips go 1.5 s after the first input once they show: the insert's own clicks would take the
    // second tip away with the first when it comes within that time. The first goes now, so that
    // the second stays until the test's next input.
    m_xdo.run({"mousemove_relative", "--", "1", "1"});
    VLO_TRY_VERIFY_RUNNING(program, session.tips().isEmpty());
    // The tip is as wide as its words: each letter more of the name widens it.
    QVERIFY2(session.insertPicture(longName), "the picture's file dialog was not answered");
    int longWidth = 0;
    VLO_TRY_VERIFY_RUNNING(program, (longWidth = widestTip()) > shortWidth);
    m_screen.shot(QStringLiteral("tip_names_the_picture"));
    const int letters = QFileInfo(longName).fileName().size() - QFileInfo(shortName).fileName().size();
    QVERIFY2(longWidth - shortWidth >= 3 * letters,
             qPrintable(QStringLiteral("the tips are %1 and %2 pixels wide").arg(shortWidth).arg(longWidth)));

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::pageTurnsNeverShowTheBareBoard()
{
    // Two photo pages whose pictures have a sharp edge in the middle, which only the picture
    // itself shows sharp: a thumbnail scaled up blurs it.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString first = files.filePath(QStringLiteral("first.jpg"));
    const QString second = files.filePath(QStringLiteral("second.jpg"));
    const HalvesPage one{QColor(0xd0, 0x30, 0x30), QColor(0x30, 0x40, 0xd0)};
    const HalvesPage two{QColor(0x30, 0xb0, 0x40), QColor(0xd0, 0xc0, 0x30)};
    QVERIFY(writeHalves(first, QSize(4000, 3000), one.left, one.right));
    QVERIFY(writeHalves(second, QSize(6000, 4500), two.left, two.right));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(first), "the picture's file dialog was not answered");
    QRect left;
    m_screen.waitForShot([&](const QImage& shot) { return (left = areaOf(shot, one.left)).width() > 200; },
                         VloWait::kChildWaitMs, QStringLiteral("halves_first"));
    QVERIFY2(left.width() > 200, "the first picture did not show");
    VLO_TRY_COMPARE(storedPictures(first), 1);
    // Both pictures have one shape, so their edges fall on one line of the board.
    const int y = left.center().y();
    const QList<QPoint> points{
        {left.right() - 150, y}, {left.right() - 3, y}, {left.right() + 5, y}, {left.right() + 150, y}};
    m_xdo.click(lesson.newPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), one.left).isNull());
    QVERIFY2(session.insertPicture(second), "the picture's file dialog was not answered");
    VLO_TRY_COMPARE(storedPictures(second), 1);

    // Eight turns, each until the page's own picture shows: looked at every 10 ms meanwhile.
    QElapsedTimer clock;
    clock.start();
    ScreenSampler sampler(points, clock);
    QVERIFY(sampler.isValid());
    const auto shows = [&sampler](const HalvesPage& page) { return page.sharp(sampler.last()); };
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, shows(two), VloWait::kChildWaitMs);
    QVector<qint64> turns;
    for (int turn = 0; turn < 8; ++turn) {
        const HalvesPage& to = turn % 2 == 0 ? one : two;
        // Written anew each time: the board cannot have kept it.
        QVERIFY(turn % 2 == 0 ? writeHalves(first, QSize(4000, 3000), one.left, one.right)
                              : writeHalves(second, QSize(6000, 4500), two.left, two.right));
        turns << clock.elapsed();
        m_xdo.click(turn % 2 == 0 ? lesson.previousPageButton() : lesson.nextPageButton());
        VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, shows(to), VloWait::kChildWaitMs);
    }
    sampler.stop();
    const QVector<ScreenSampler::Look> looks = sampler.looks();

    // From the first turn on, never a light panel, never the bare board: the page before, the new
    // page from its thumbnail, or the new page's own picture.
    QStringList strays;
    for (const ScreenSampler::Look& look : looks) {
        if (look.ms >= turns.first() && !one.shown(look.colours) && !two.shown(look.colours))
            strays << names(look.colours);
    }
    // A turn whose pictures came within the hold shows the page before until they are in.
    QStringList unheld;
    int heldTurns = 0;
    for (int turn = 0; turn < turns.size(); ++turn) {
        const HalvesPage& from = turn % 2 == 0 ? two : one;
        const HalvesPage& to = turn % 2 == 0 ? one : two;
        auto look = std::find_if(looks.begin(), looks.end(), [&](const ScreenSampler::Look& one) {
            return one.ms >= turns[turn] && to.sharp(one.colours);
        });
        if (look == looks.end() || look->ms - turns[turn] >= kPageHoldMs)
            continue;
        ++heldTurns;
        for (const ScreenSampler::Look& before : looks) {
            if (before.ms >= turns[turn] && before.ms < look->ms && !from.sharp(before.colours))
                unheld << QStringLiteral("turn %1 at %2 ms: %3")
                              .arg(turn)
                              .arg(before.ms)
                              .arg(names(before.colours));
        }
    }
    qInfo("8 page turns, the board looked at %d times; %d turns had their pictures within the hold",
          int(looks.size()), heldTurns);
    QVERIFY2(strays.isEmpty(), qPrintable(QStringLiteral("%1 looks showed neither page: %2")
                                              .arg(strays.size())
                                              .arg(strays.mid(0, 10).join(QStringLiteral(", ")))));
    QVERIFY2(unheld.isEmpty(), qPrintable(QStringLiteral("%1 looks left the page before too early: %2")
                                              .arg(unheld.size())
                                              .arg(unheld.mid(0, 10).join(QStringLiteral(", ")))));

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

void tst_ClassroomPictureStates::aSeriesOfTurnsIsHeldOnce()
{
    // Two pages of pictures that take their decoder longer than a turn of the series: PNGs, which
    // no decoder reads at a smaller scale.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString first = files.filePath(QStringLiteral("first.png"));
    const QString second = files.filePath(QStringLiteral("second.png"));
    const HalvesPage one{QColor(0xd0, 0x30, 0x30), QColor(0x30, 0x40, 0xd0)};
    const HalvesPage two{QColor(0x30, 0xb0, 0x40), QColor(0xd0, 0xc0, 0x30)};
    const QSize size(6000, 4500);
    QVERIFY(writeHalves(first, size, one.left, one.right));
    QVERIFY(writeHalves(second, size, two.left, two.right));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(first), "the picture's file dialog was not answered");
    QRect left;
    m_screen.waitForShot([&](const QImage& shot) { return (left = areaOf(shot, one.left)).width() > 200; },
                         VloWait::kChildWaitMs, QStringLiteral("series_first"));
    QVERIFY2(left.width() > 200, "the first picture did not show");
    const int y = left.center().y();
    // The board's row and the page counter, which the program draws at each turn, held or not.
    QElapsedTimer clock;
    clock.start();
    ScreenSampler sampler(
        {{left.right() - 150, y}, {left.right() - 3, y}, {left.right() + 5, y}, {left.right() + 150, y}},
        clock, pageCounter(screen()));
    QVERIFY(sampler.isValid());
    m_xdo.click(lesson.newPageButton());
    QVERIFY2(session.insertPicture(second), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, two.sharp(sampler.last()), VloWait::kChildWaitMs);
    // Back to the first page, with both pages' thumbnails written now.
    m_xdo.click(lesson.previousPageButton());
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, one.sharp(sampler.last()), VloWait::kChildWaitMs);
    // The second written anew, so that no decoded picture of it can have been kept: its page
    // decodes at every turn to it until its picture is in. A file written anew is another
    // picture, which no thumbnail stands for: the page shows its loading frame after the hold,
    // the first page its own picture.
    QVERIFY(writeHalves(second, size, two.left, two.right));

    // Twelve turns 150 ms apart between the two pages, by one xdotool in the background: the
    // board is looked at all the while. A click waits 100 ms after itself unless told otherwise,
    // and a busy machine stretches xdotool's sleeps: the counter's moves tell the pace they had.
    constexpr int kTurns = 12;
    QStringList clicks;
    for (int turn = 0; turn < kTurns; ++turn) {
        const QPoint at = turn % 2 == 0 ? lesson.nextPageButton() : lesson.previousPageButton();
        clicks << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "click"
               << "--delay"
               << "1"
               << "1";
        if (turn + 1 < kTurns)
            clicks << "sleep"
                   << "0.15";
    }
    const qint64 start = clock.elapsed();
    QProcess hand;
    hand.start(m_xdo.program(), clicks);
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, hand.state() == QProcess::NotRunning, VloWait::kChildWaitMs);
    QVERIFY2(hand.exitStatus() == QProcess::NormalExit && hand.exitCode() == 0, hand.readAllStandardError());
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, one.sharp(sampler.last()), VloWait::kChildWaitMs);
    sampler.stop();

    // What the board showed at each look: a page's own picture, its thumbnail, or neither.
    const auto board = [&](const ScreenSampler::Look& look) {
        return one.sharp(look.colours)   ? 1
               : one.shown(look.colours) ? 2
               : two.sharp(look.colours) ? 3
               : two.shown(look.colours) ? 4
                                         : 0;
    };
    const QVector<ScreenSampler::Look> looks = sampler.looks();
    QVector<bool> boardMoved(looks.size()), counterMoved(looks.size());
    for (int i = 1; i < looks.size(); ++i) {
        if (looks[i].ms < start)
            continue;
        boardMoved[i] = board(looks[i]) != board(looks[i - 1]);
        counterMoved[i] = looks[i].area != looks[i - 1].area;
    }
    // A turn held the board from the look where the counter moved, the board not with it (a
    // drawing of both may fall between the two reads of a look either way), until the board
    // next moved: a turn that came meanwhile was held with it.
    QVector<qint64> turnTimes;
    int boardMoves = 0;
    qint64 heldSince = -1;
    qint64 longestHeld = 0;
    for (int i = 1; i < looks.size(); ++i) {
        if (boardMoved[i]) {
            ++boardMoves;
            if (heldSince >= 0)
                longestHeld = std::max(longestHeld, looks[i].ms - heldSince);
            heldSince = -1;
        }
        if (!counterMoved[i])
            continue;
        turnTimes << looks[i].ms;
        const bool withBoard =
            boardMoved[i - 1] || boardMoved[i] || (i + 1 < looks.size() && boardMoved[i + 1]);
        if (!withBoard && heldSince < 0)
            heldSince = looks[i].ms;
    }
    const int turnsSeen = turnTimes.size();
    QVector<qint64> gaps;
    for (int turn = 1; turn < turnsSeen; ++turn)
        gaps << turnTimes[turn] - turnTimes[turn - 1];
    std::sort(gaps.begin(), gaps.end());
    if (heldSince >= 0)
        longestHeld = std::max(longestHeld, looks.last().ms - heldSince);
    const qint64 bound = kPageHoldMs + VloWait::kPaintSlackMs;
    qInfo(
        "%d turns 150 ms apart: the counter moved %d times (%lld ms apart, median) and the board %d times in "
        "%d looks; the board was held at most %lld ms at a stretch (bound %lld ms)",
        kTurns, turnsSeen, gaps.isEmpty() ? 0 : gaps[gaps.size() / 2], boardMoves, int(looks.size()),
        longestHeld, bound);
    // The counter is the program's own record of the turns: without its moves the figure says
    // nothing.
    QVERIFY2(turnsSeen >= kTurns / 2,
             qPrintable(
                 QStringLiteral("the page counter moved %1 times for %2 turns").arg(turnsSeen).arg(kTurns)));
    QVERIFY2(longestHeld <= bound,
             qPrintable(QStringLiteral("the board was held %1 ms at a stretch").arg(longestHeld)));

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

void tst_ClassroomPictureStates::aNewPictureIsNotDrawnFromAnOldThumbnail_data()
{
    QTest::addColumn<bool>("moved"); // the red picture moved away instead of deleted
    QTest::newRow("deleted") << false;
    QTest::newRow("moved away") << true;
}

void tst_ClassroomPictureStates::aNewPictureIsNotDrawnFromAnOldThumbnail()
{
    QFETCH(bool, moved);
    // A red square, and an orange one that takes its decoder seconds (a PNG, which no decoder
    // reads at a smaller scale): both fitted to the board's height, so the orange one's frame
    // falls where the red one was.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString red = files.filePath(QStringLiteral("red.jpg"));
    const QString slow = files.filePath(QStringLiteral("slow.png"));
    const QColor redInk(0xd0, 0x20, 0x20);
    const QColor orange(0xe0, 0x90, 0x20);
    QVERIFY(PictureFiles::writePlain(red, QSize(2000, 2000), redInk));
    QVERIFY(PictureFiles::writePlain(slow, QSize(7999, 8000), orange));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(red), "the picture's file dialog was not answered");
    QRect frame;
    VLO_TRY_VERIFY_RUNNING(program, (frame = areaOf(m_screen.shot(), redInk)).width() > 200);
    VLO_TRY_COMPARE(storedPictures(red), 1);
    // The page is left, its thumbnail taken with the red picture in it, and turned back to.
    m_xdo.click(lesson.newPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), redInk).isNull());
    m_xdo.click(lesson.previousPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), redInk).width() >= frame.width() - 2);

    m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Select));
    const QPoint centre = frame.center();
    if (moved) {
        // To the left, so that the right half of its old frame is bare.
        const QPoint to = centre - QPoint(frame.width() * 3 / 4, 0);
        m_xdo.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "mousedown", "1"});
        for (int step = 1; step <= 6; ++step) {
            const QPoint at = centre + (to - centre) * step / 6;
            m_xdo.run({"mousemove", QString::number(at.x()), QString::number(at.y())});
        }
        m_xdo.run({"mouseup", "1"});
        VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), redInk).right() < centre.x());
    } else {
        m_xdo.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
        const VloXdotool::Window menu =
            m_xdo.waitForWindow({"--class", "Vellopen_Class"}, QSize(200, 140), VloWait::kWaitMs);
        QVERIFY2(!menu.id.isEmpty(), "the picture's menu did not show");
        QVERIFY2(VloScreenShots::waitUntilSettled(menu.geometry, VloWait::kWaitMs), "the menu was not drawn");
        // Delete is its first entry.
        m_xdo.click(QPoint(menu.geometry.center().x(), menu.geometry.top() + menu.geometry.height() / 4));
        VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), redInk).isNull());
        VLO_TRY_COMPARE(storedPictures(red), 0);
    }

    // Looked at every 10 ms from the insert until the orange picture shows: points of the right
    // half of the old frame, clear of the loading sign in its middle.
    QList<QPoint> points;
    for (int x = centre.x() + frame.width() / 8; x < frame.right() - 4; x += frame.width() / 16)
        points << QPoint(x, centre.y() + frame.height() / 8);
    QElapsedTimer clock;
    clock.start();
    ScreenSampler sampler(points, clock);
    QVERIFY(sampler.isValid());
    QVERIFY2(session.insertPicture(slow), "the picture's file dialog was not answered");
    const auto orangeShows = [&sampler, &orange] {
        const QList<QColor> look = sampler.last();
        return !look.isEmpty() &&
               std::all_of(look.begin(), look.end(), [&](const QColor& c) { return near(c, orange); });
    };
    // Held in its decode, its frame shows the loading sign.
    qint64 decoder = 0;
    VLO_TRY_VERIFY_RUNNING(program, orangeShows() ||
                                        (decoder = DecoderProcesses::holdBusy(m_program.programPid())) != 0);
    auto resumeDecoder = qScopeGuard([&decoder] {
        if (decoder)
            ::kill(pid_t(decoder), SIGCONT);
    });
    QVERIFY2(decoder != 0, "the slow picture decoded before its decoder was found");
    // Every look until now, and until the picture shows, has no red in the frame.
    const auto redLooks = [&sampler, &redInk] {
        QStringList reds;
        for (const ScreenSampler::Look& look : sampler.looks()) {
            for (const QColor& colour : look.colours) {
                if (near(colour, redInk)) {
                    reds << QStringLiteral("%1 ms: %2").arg(look.ms).arg(names(look.colours));
                    break;
                }
            }
        }
        return reds;
    };
    m_screen.waitForShot([&](const QImage& shot) { return areaOf(shot, kLoadingInk).width() >= 96; },
                         VloWait::kWaitMs, QStringLiteral("thumbnail_loading"));
    const QRect loading = areaOf(m_screen.shot(), kLoadingInk);
    QStringList reds = redLooks();
    QVERIFY2(loading.width() >= 96 && loading.intersects(frame),
             qPrintable(QStringLiteral("the new picture shows no loading frame; %1 looks showed red: %2")
                            .arg(reds.size())
                            .arg(reds.mid(0, 5).join(QStringLiteral(", ")))));
    ::kill(pid_t(decoder), SIGCONT);
    VLO_TRY_VERIFY_RUNNING_WITH_TIMEOUT(program, orangeShows(), VloWait::kChildWaitMs);
    sampler.stop();
    reds = redLooks();
    qInfo("%d looks at the new picture's frame until it showed", int(sampler.looks().size()));
    QVERIFY2(reds.isEmpty(), qPrintable(QStringLiteral("%1 looks showed the red picture: %2")
                                            .arg(reds.size())
                                            .arg(reds.mid(0, 5).join(QStringLiteral(", ")))));

    session.askToClose();
    VLO_VERIFY_ENDS(program);
}

// A picture inserted, its page left while it decodes and shown again, then deleted from its menu:
// its decode ends with it (the decoder held with it is stopped), and nothing of it is recorded,
// told or logged.
void tst_ClassroomPictureStates::aPictureDeletedOnAPageShownAgainLeavesNothing()
{
    // A scan that takes its decoder seconds: a PNG, which no decoder can read at a smaller scale.
    QTemporaryDir files;
    QVERIFY(files.isValid());
    const QString scan = files.filePath(QStringLiteral("deletedlater.png"));
    QVERIFY(PictureFiles::writePlain(scan, QSize(7999, 8000), QColor(0xe0, 0x90, 0x20)));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const qint64 pid = m_program.programPid();
    const VloLessonScreen lesson(screen());

    QVERIFY2(session.insertPicture(scan), "the picture's file dialog was not answered");
    VLO_TRY_VERIFY_RUNNING(program, storedPictures(scan) == 1);
    qint64 decoder = 0;
    VLO_TRY_VERIFY_RUNNING(program, (decoder = DecoderProcesses::holdBusy(pid)) != 0);
    auto resumeDecoder = qScopeGuard([decoder] { ::kill(pid_t(decoder), SIGCONT); });
    m_screen.waitForShot([](const QImage& shot) { return areaOf(shot, kLoadingInk).width() >= 96; },
                         VloWait::kWaitMs, QStringLiteral("deleted_later_loading"));
    const QRect frame = areaOf(m_screen.shot(), kLoadingInk);
    QVERIFY2(frame.width() >= 96, "the picture shows no loading frame");

    m_xdo.click(lesson.newPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), kLoadingInk).isNull());
    m_xdo.click(lesson.previousPageButton());
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), kLoadingInk).width() >= 96);

    m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Select));
    const QPoint centre = frame.center();
    m_xdo.run({"mousemove", QString::number(centre.x()), QString::number(centre.y()), "click", "3"});
    const VloXdotool::Window menu =
        m_xdo.waitForWindow({"--class", "Vellopen_Class"}, QSize(200, 140), VloWait::kWaitMs);
    QVERIFY2(!menu.id.isEmpty(), "the picture's menu did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(menu.geometry, VloWait::kWaitMs), "the menu was not drawn");
    // Delete is its first entry.
    m_xdo.click(QPoint(menu.geometry.center().x(), menu.geometry.top() + menu.geometry.height() / 4));
    VLO_TRY_VERIFY_RUNNING(program, areaOf(m_screen.shot(), kLoadingInk).isNull());
    VLO_TRY_COMPARE(storedPictures(scan), 0);

    // Nobody waits for the decode any more: its decoder is ended, and no answer of it can come.
    VLO_TRY_VERIFY2(!DecoderProcesses::running(pid).contains(int(decoder)),
                    "the decoder goes on with the deleted picture");
    VLO_VERIFY_RUNNING(program);
    m_screen.shot(QStringLiteral("deleted_later_gone"));
    QCOMPARE(session.tips().size(), 0);
    QCOMPARE(storedPictures(scan), 0);
    QCOMPARE(logLinesAbout(scan), 0);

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
