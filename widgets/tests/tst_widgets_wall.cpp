#include "PictureFiles.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloPictureLoader.h"
#include "VloPreviewInfo.h"
#include "VloResidentMemory.h"
#include "VloScopedEnv.h"
#include "VloStudentBkWidget.h"
#include "VloStudentCanvasWidget.h"
#include "VloTestLog.h"
#include "VloWait.h"
#include "WidgetsTestSupport.h"

#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {
pen_info sample(int x, int y, bool writing)
{
    pen_info s{};
    s.x = uint16_t(x);
    s.y = uint16_t(y);
    s.state = writing ? 1 : 0;
    return s;
}

// The wall's protected timeout, for the test.
class Wall : public VloStudentBkWidget
{
public:
    using VloStudentBkWidget::onTimeout;
};
} // namespace

class TestStudentWall : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    Wall* m_wall = nullptr;
    // The answers of the wall's picture loader, and the pictures inserted: each insert is
    // answered once, the picture or its failure, the last path of the insert being the one read.
    std::unique_ptr<QSignalSpy> m_answers;
    int m_inserts = 0;

    QList<VloStudentCanvasWidget*> seats() const { return m_wall->findChildren<VloStudentCanvasWidget*>(); }
    VloStudentCanvasWidget* seat(int i) const { return seats().at(i); }
    void insertImage(const QStringList& paths)
    {
        ++m_inserts;
        m_wall->onInsertImage(paths);
    }
    // Whether the wall's inserted picture has come (or failed).
    bool pictureSettled() const { return m_answers->size() == m_inserts; }
    // Lines of the log that name `file`.
    int logLinesAbout(const QString& file) const
    {
        QFile log(m_dir.filePath(QStringLiteral("logs/wall.log")));
        if (!log.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(log.readAll()).split(QLatin1Char('\n')).filter(file).size());
    }
    VelloCanvasWidget* canvasOf(int i) const { return seat(i)->findChild<VelloCanvasWidget*>(); }
    QLabel* answerOf(int i) const { return seat(i)->findChild<QLabel*>(QStringLiteral("labelAnswer")); }
    QList<int> shownSeats() const
    {
        QList<int> shown;
        for (int i = 0; i < 60; ++i) {
            if (!seat(i)->isHidden())
                shown << i;
        }
        return shown;
    }
    // A stroke along the page's long side at y, from x0 to x1 in pen units, then a lifted sample.
    void stroke(int node, int y, int x0 = 2000, int x1 = 20000)
    {
        for (int x = x0; x <= x1; x += 300)
            m_wall->onMassData(node, sample(x, y, true));
        m_wall->onMassData(node, sample(x1, y, false));
    }
    static int darkPixelsInColumn(const QImage& image, int column)
    {
        int dark = 0;
        for (int row = 0; row < image.height(); ++row) {
            if (qGray(image.pixel(column, row)) < 128)
                ++dark;
        }
        return dark;
    }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void seatsAreTitledFromTheClass();
    void layout_data();
    void layout();
    void showingSeats();
    void steppingTheLastShownSeat();
    void comparisonOff();
    void penSamplesDrawOnTheirSeat();
    void strokeBeforeFirstLayoutKeepsItsPlace_data();
    void strokeBeforeFirstLayoutKeepsItsPlace();
    void samplesForUnknownNodesAreIgnored_data();
    void samplesForUnknownNodesAreIgnored();
    void singleChoiceAnswers();
    void multipleChoiceAnswers();
    void gatewayStatus_data();
    void gatewayStatus();
    void insertedPictureOnEveryCanvas();
    void hostilePictureIsNotDecodedHere();
    void canvasesKeepTheirPictureWhileTheNextIsDecoded();
    void timeoutSkipsFlaggedSeats();
    void savesSixtyJpegFiles();
    void backButtonAndBackground();
};

void TestStudentWall::initTestCase()
{
    QVERIFY(m_dir.isValid());
    VloAppDir::setOverride(m_dir.path());
    QVERIFY(VloTestLog::intoFile(m_dir.path(), QStringLiteral("logs/wall.log")));
}

void TestStudentWall::init()
{
    QStringList names;
    for (int i = 0; i < 60; ++i)
        names << QString();
    names[0] = "Ann";
    names[5] = "Lin Mei";
    names[59] = "<b>Zed</b>";
    useStudents(names);
    VloPreviewInfo* info = VloPreviewInfo::instance();
    for (int i = 0; i < VloPreviewInfo::kSeatCount; ++i) {
        info->m_images[i] = QImage();
        info->m_seatFlags[i] = false;
    }
    info->m_imagePath.clear();
    m_wall = new Wall;
    m_wall->resize(1920, 1080);
    m_answers = std::make_unique<QSignalSpy>(
        m_wall->findChild<VloPictureLoader*>(QString(), Qt::FindDirectChildrenOnly),
        &VloPictureLoader::sigLoaded);
    m_inserts = 0;
}

void TestStudentWall::cleanup()
{
    m_answers.reset();
    delete m_wall;
    m_wall = nullptr;
}

void TestStudentWall::seatsAreTitledFromTheClass()
{
    QCOMPARE(seats().size(), 60);
    auto title = [this](int i) { return seat(i)->findChild<QLabel*>(QStringLiteral("labelTip")); };
    QCOMPARE(title(0)->text(), QStringLiteral("01 Ann"));
    QCOMPARE(title(1)->text(), QStringLiteral("02 Student2"));
    QCOMPARE(title(5)->text(), QStringLiteral("06 Lin Mei"));
    QCOMPARE(title(59)->text(), QStringLiteral("60 <b>Zed</b>"));
    // Names from class lists are shown as they are written, never as markup.
    QCOMPARE(title(59)->textFormat(), Qt::PlainText);
    // No answer until a vote ends.
    QVERIFY(answerOf(0)->isHidden());
}

void TestStudentWall::layout_data()
{
    QTest::addColumn<QSize>("wall");
    QTest::addColumn<QList<int>>("list");
    QTest::addColumn<QSize>("seatSize");
    QTest::addColumn<QPoint>("origin");

    // Four seats: the width test stops the growth at 460; (440 * 22600) / 16650 + 40 = 637.
    QTest::newRow("4 on 1920x1080") << QSize(1920, 1080) << QList<int>{0, 1, 2, 3} << QSize(460, 637)
                                    << QPoint(10, 221);
    // Sixty seats in 15 rows: the height test stops at the first step; the block is taller than
    // the wall and starts above it.
    QList<int> all;
    for (int i = 0; i < 60; ++i)
        all << i;
    QTest::newRow("60 on 1920x1080") << QSize(1920, 1080) << all << QSize(105, 155) << QPoint(720, -762);
    // One seat grows until the height test fails: (740 * 22600) / 16650 + 40 = 1044.
    QTest::newRow("1 on 1920x1080") << QSize(1920, 1080) << QList<int>{17} << QSize(760, 1044)
                                    << QPoint(580, 18);
    // Five seats: two rows, four columns, in the order given.
    QTest::newRow("5 on 1920x1080") << QSize(1920, 1080) << QList<int>{9, 3, 40, 41, 0} << QSize(370, 515)
                                    << QPoint(190, 15);
}

void TestStudentWall::layout()
{
    QFETCH(QSize, wall);
    QFETCH(QList<int>, list);
    QFETCH(QSize, seatSize);
    QFETCH(QPoint, origin);

    m_wall->resize(wall);
    m_wall->showCurrentCanvases(list);
    for (int k = 0; k < list.size(); ++k) {
        const QRect expected(
            origin + QPoint((seatSize.width() + 20) * (k % 4), (seatSize.height() + 20) * (k / 4)), seatSize);
        QCOMPARE(seat(list[k])->geometry(), expected);
    }
    QList<int> sorted = list;
    std::sort(sorted.begin(), sorted.end());
    QCOMPARE(shownSeats(), sorted);
    QCOMPARE(m_wall->currentIndex(), list.first());
}

void TestStudentWall::showingSeats()
{
    QCOMPARE(m_wall->currentIndex(), 0);
    m_wall->showCurrentCanvases({4, 8});
    QCOMPARE(shownSeats(), QList<int>({4, 8}));
    // An empty list changes nothing; seats off the wall are left out.
    m_wall->showCurrentCanvases({});
    QCOMPARE(shownSeats(), QList<int>({4, 8}));
    m_wall->showCurrentCanvases({-1, 60, 99});
    QCOMPARE(shownSeats(), QList<int>({4, 8}));
    m_wall->showCurrentCanvases({61, 7, -3});
    QCOMPARE(shownSeats(), QList<int>({7}));
    QCOMPARE(m_wall->currentIndex(), 7);
    QCOMPARE(seat(7)->size(), QSize(760, 1044));

    m_wall->showCanvas(30);
    QVERIFY(!seat(30)->isHidden());
    m_wall->showCanvas(60); // ignored
}

void TestStudentWall::steppingTheLastShownSeat()
{
    // Nothing shown: nothing to step.
    m_wall->onNextCanvas();
    m_wall->onLastCanvas();
    m_wall->onRandomCanvas();
    QCOMPARE(m_wall->currentIndex(), 0);

    m_wall->showCurrentCanvases({3, 7});
    m_wall->onNextCanvas();
    QCOMPARE(shownSeats(), QList<int>({3, 8}));
    m_wall->onLastCanvas();
    m_wall->onLastCanvas();
    QCOMPARE(shownSeats(), QList<int>({3, 6}));

    m_wall->showCurrentCanvases({59});
    m_wall->onNextCanvas();
    QCOMPARE(shownSeats(), QList<int>({59}));
    m_wall->showCurrentCanvases({0});
    m_wall->onLastCanvas();
    QCOMPARE(shownSeats(), QList<int>({0}));

    // A random seat replaces the last one; the others stay.
    m_wall->showCurrentCanvases({12, 30});
    m_wall->onRandomCanvas();
    const QList<int> shown = shownSeats();
    QVERIFY(shown.contains(12));
    QVERIFY(shown.size() <= 2);
    QCOMPARE(m_wall->currentIndex(), 12);
}

void TestStudentWall::comparisonOff()
{
    m_wall->onCompareClicked(false); // nothing shown yet
    QCOMPARE(m_wall->currentIndex(), 0);
    m_wall->showCurrentCanvases({20, 4, 9});
    m_wall->onCompareClicked(true);
    QCOMPARE(shownSeats(), QList<int>({4, 9, 20}));
    m_wall->onCompareClicked(false);
    QCOMPARE(shownSeats(), QList<int>({20}));
}

void TestStudentWall::penSamplesDrawOnTheirSeat()
{
    QSignalSpy thumbs(m_wall, &VloStudentBkWidget::sigUpdateThumb);
    m_wall->showCurrentCanvases({0, 1, 2, 3});
    m_wall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_wall));

    // Writing, then lifted, then lifted again: one stroke, one thumbnail, one signal.
    stroke(3, 8000);
    m_wall->onMassData(3, sample(0, 0, false));
    QCOMPARE(thumbs.count(), 1);
    QCOMPARE(canvasOf(3)->getItemCount(), 1);
    for (int i = 0; i < 60; ++i) {
        if (i != 3)
            QCOMPARE(canvasOf(i)->getItemCount(), 0);
    }

    // The thumbnail fits 425 x 425: the seat's canvas is portrait, so it comes out 425 high.
    const QImage thumb = VloPreviewInfo::instance()->m_images[3];
    QCOMPARE(thumb.height(), 425);
    QVERIFY(thumb.width() < 425);
    // The page is turned a quarter turn: a stroke along the page's long side at y = 8000 of
    // 16650 runs down the seat, a little left of its middle.
    const int column = int(8000.0 / 16650 * thumb.width());
    QVERIFY(darkPixelsInColumn(thumb, column - 1) + darkPixelsInColumn(thumb, column) +
                darkPixelsInColumn(thumb, column + 1) >
            thumb.height() / 2);
    QCOMPARE(darkPixelsInColumn(thumb, thumb.width() / 6), 0);
    QVERIFY(VloPreviewInfo::instance()->m_images[2].isNull());

    // A stroke on a hidden seat is drawn too.
    stroke(40, 4000);
    QCOMPARE(thumbs.count(), 2);
    QCOMPARE(canvasOf(40)->getItemCount(), 1);
    QVERIFY(!VloPreviewInfo::instance()->m_images[40].isNull());
}

void TestStudentWall::strokeBeforeFirstLayoutKeepsItsPlace_data()
{
    QTest::addColumn<bool>("wallShown");
    QTest::newRow("wall shown") << true;
    QTest::newRow("wall hidden") << false;
}

void TestStudentWall::strokeBeforeFirstLayoutKeepsItsPlace()
{
    QFETCH(bool, wallShown);
    // Before the first layout the seats are neither sized nor placed; a shown wall gives them
    // their (empty) size hints.
    if (wallShown) {
        m_wall->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_wall));
    }
    stroke(40, 8000);
    m_wall->showCurrentCanvases({0, 1, 2, 40});
    if (!wallShown)
        m_wall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_wall));
    QCOMPARE(canvasOf(40)->size(), QSize(460, 617));
    // The canvas places its layers at its new size when its layout next runs.
    QApplication::processEvents();

    const QImage picture = canvasOf(40)->getCanvasPixmap(0, 0).toImage();
    const int column = int(8000.0 / 16650 * picture.width());
    QVERIFY(darkPixelsInColumn(picture, column - 1) + darkPixelsInColumn(picture, column) +
                darkPixelsInColumn(picture, column + 1) >
            picture.height() / 2);
}

void TestStudentWall::samplesForUnknownNodesAreIgnored_data()
{
    QTest::addColumn<int>("node");
    QTest::newRow("-1") << -1;
    QTest::newRow("60") << 60;
    QTest::newRow("255") << 255;
}

void TestStudentWall::samplesForUnknownNodesAreIgnored()
{
    QFETCH(int, node);
    QSignalSpy thumbs(m_wall, &VloStudentBkWidget::sigUpdateThumb);
    stroke(node, 8000);
    QCOMPARE(thumbs.count(), 0);
    for (int i = 0; i < 60; ++i)
        QCOMPARE(canvasOf(i)->getItemCount(), 0);
}

void TestStudentWall::singleChoiceAnswers()
{
    QByteArray bytes(60, '\0');
    bytes[0] = 'a'; // 0x61 shows as "A"
    bytes[1] = 'B';
    bytes[59] = 'F';
    m_wall->onExitVote(reinterpret_cast<unsigned char*>(bytes.data()));
    QCOMPARE(answerOf(0)->text(), QStringLiteral("A"));
    QVERIFY(!answerOf(0)->isHidden());
    QCOMPARE(answerOf(1)->text(), QStringLiteral("B"));
    QCOMPARE(answerOf(59)->text(), QStringLiteral("F"));
    QVERIFY(answerOf(2)->isHidden());
    QCOMPARE(answerOf(2)->text(), QString());

    // A later round replaces every answer; a missing answer array changes nothing.
    bytes.fill('\0');
    bytes[2] = 'C';
    m_wall->onExitVote(reinterpret_cast<unsigned char*>(bytes.data()));
    QVERIFY(answerOf(0)->isHidden());
    QCOMPARE(answerOf(2)->text(), QStringLiteral("C"));
    m_wall->onExitVote(nullptr);
    QCOMPARE(answerOf(2)->text(), QStringLiteral("C"));
}

void TestStudentWall::multipleChoiceAnswers()
{
    st_option_packet packet{};
    packet.node = 5;
    std::memcpy(packet.options, "ab\0d\0\0", 6);
    m_wall->onExitVoteMulit(packet);
    // Up to the first zero byte, in upper case.
    QCOMPARE(answerOf(5)->text(), QStringLiteral("AB"));
    QVERIFY(!answerOf(5)->isHidden());
    QCOMPARE(answerOf(5)->textFormat(), Qt::PlainText);

    packet.node = 59;
    std::memcpy(packet.options, "FEDCBA", 6);
    m_wall->onExitVoteMulit(packet);
    QCOMPARE(answerOf(59)->text(), QStringLiteral("FEDCBA"));

    // A node number past the wall names no seat.
    packet.node = 60;
    m_wall->onExitVoteMulit(packet);
    packet.node = 255;
    m_wall->onExitVoteMulit(packet);
    QCOMPARE(answerOf(59)->text(), QStringLiteral("FEDCBA"));
    QCOMPARE(answerOf(5)->text(), QStringLiteral("AB"));
}

void TestStudentWall::gatewayStatus_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("resets");
    QTest::newRow("1 idle") << 1 << false;
    QTest::newRow("2 vote") << 2 << true;
    QTest::newRow("3 write") << 3 << true;
    QTest::newRow("4") << 4 << false;
    QTest::newRow("5") << 5 << false;
    QTest::newRow("6 select") << 6 << true;
    QTest::newRow("7 answer") << 7 << true;
    QTest::newRow("8") << 8 << false;
}

void TestStudentWall::gatewayStatus()
{
    QFETCH(int, status);
    QFETCH(bool, resets);

    QByteArray bytes(60, 'B');
    m_wall->onExitVote(reinterpret_cast<unsigned char*>(bytes.data()));
    seat(9)->setPenStatus(PEN_MODE_ERASER);
    // An open stroke on seat 1.
    for (int x = 2000; x <= 12000; x += 300)
        m_wall->onMassData(1, sample(x, 6000, true));
    QSignalSpy thumbs(m_wall, &VloStudentBkWidget::sigUpdateThumb);

    m_wall->onGatewayStatus(eGatewayStatus(status));
    if (resets) {
        for (int i = 0; i < 60; ++i)
            QVERIFY(answerOf(i)->isHidden());
        QCOMPARE(canvasOf(9)->penStatus(), PEN_MODE_PEN);
        // The open stroke was closed with its thumbnail; the other seats had none open.
        QCOMPARE(thumbs.count(), 1);
        QCOMPARE(canvasOf(1)->getItemCount(), 1);
    } else {
        for (int i = 0; i < 60; ++i)
            QCOMPARE(answerOf(i)->text(), QStringLiteral("B"));
        QCOMPARE(canvasOf(9)->penStatus(), PEN_MODE_ERASER);
        QCOMPARE(thumbs.count(), 0);
        QCOMPARE(canvasOf(1)->getItemCount(), 0);
        // The stroke is still open: the next lifted sample closes it.
        m_wall->onMassData(1, sample(0, 0, false));
        QCOMPARE(thumbs.count(), 1);
        QCOMPARE(canvasOf(1)->getItemCount(), 1);
    }
}

void TestStudentWall::insertedPictureOnEveryCanvas()
{
    const QString first = m_dir.filePath("first.png");
    const QString second = m_dir.filePath("second.png");
    QImage picture(800, 400, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QVERIFY(picture.save(first));
    picture.fill(Qt::blue);
    QVERIFY(picture.save(second));

    QSignalSpy thumbs(m_wall, &VloStudentBkWidget::sigUpdateThumb);
    insertImage({first, second});
    VloPreviewInfo* info = VloPreviewInfo::instance();
    QCOMPARE(info->m_imagePath, second);
    VLO_TRY_VERIFY(pictureSettled());
    // Read at the wall's size with its aspect ratio kept. The second picture superseded the
    // first before it was laid.
    QCOMPARE(info->m_picture.size(), QSize(1920, 960));
    QCOMPARE(info->m_picture.toImage().pixelColor(10, 10), QColor(Qt::blue));
    QCOMPARE(thumbs.count(), 60);
    for (int i = 0; i < 60; ++i) {
        QVERIFY(seat(i)->isExistPixmap());
        QCOMPARE(seat(i)->getItemCount(), 1);
    }

    // A file that cannot be read gives a null picture; the canvases refuse it.
    // Logged once.
    thumbs.clear();
    const QString missing = m_dir.filePath("missing.png");
    insertImage({missing});
    VLO_TRY_VERIFY(pictureSettled());
    QVERIFY(info->m_picture.isNull());
    QCOMPARE(thumbs.count(), 0);
    QCOMPARE(seat(0)->getItemCount(), 0);
    QCOMPARE(logLinesAbout(missing), 1);
}

// Until the next picture has been decoded every canvas keeps the one it shows; a picture that
// fails then leaves them empty, with one log line.
void TestStudentWall::canvasesKeepTheirPictureWhileTheNextIsDecoded()
{
    const QString first = m_dir.filePath("kept.png");
    QVERIFY(PictureFiles::writePlain(first, QSize(800, 400), Qt::green));
    insertImage({first});
    VLO_TRY_VERIFY(pictureSettled());
    QCOMPARE(seat(7)->getItemCount(), 1);
    // Fitted within the wall.
    QCOMPARE(VloPreviewInfo::instance()->m_picture.size(), QSize(1920, 960));

    // Some three CPU seconds to decode (text chunks would cost nothing), and then more memory
    // than a decoder has: it fails at a wall clock of one second, or on a machine fast enough, at
    // the memory bound before it. Either way it fails, after its size has been read.
    const VloScopedEnv oneSecond("VLO_DECODER_WALL_MS", "1000");
    const QString failing = m_dir.filePath("failing.png");
    QVERIFY(PictureFiles::writeInterlacedPng(failing, QSize(7999, 8000)));
    QSignalSpy measured(m_wall->findChild<VloPictureLoader*>(QString(), Qt::FindDirectChildrenOnly),
                        &VloPictureLoader::sigSized);
    insertImage({failing});
    // Its size read, its decode under way.
    VLO_TRY_COMPARE(measured.size(), 1);
    QVERIFY(!pictureSettled());
    QCOMPARE(VloPreviewInfo::instance()->m_picture.toImage().pixelColor(10, 10), QColor(Qt::green));
    for (int i = 0; i < 60; ++i)
        QCOMPARE(seat(i)->getItemCount(), 1);
    VLO_TRY_VERIFY_WITH_TIMEOUT(pictureSettled(), VloWait::kChildWaitMs);
    QVERIFY(VloPreviewInfo::instance()->m_picture.isNull());
    QCOMPARE(seat(7)->getItemCount(), 0);
    QCOMPARE(logLinesAbout(failing), 1);
}

// A picture judged by its bytes (an icon under a PNG name is none), and one that costs hundreds
// of megabytes to decode is decoded elsewhere, at the wall's size.
void TestStudentWall::hostilePictureIsNotDecodedHere()
{
    const QString icon = m_dir.filePath("icon.png");
    QVERIFY(PictureFiles::writeIconHoldingPng(icon, QSize(64, 64), QSize(64, 64)));
    insertImage({icon});
    VLO_TRY_VERIFY(pictureSettled());
    QVERIFY(VloPreviewInfo::instance()->m_picture.isNull());

    const QString interlaced = m_dir.filePath("interlaced.png");
    QVERIFY(PictureFiles::writeInterlacedPng(interlaced, QSize(7999, 8000)));
    VloResidentMemory memory;
    if (!memory.start())
        QSKIP(VloResidentMemory::kNoPeakReset);
    insertImage({interlaced});
    // The decoder ends at its wall-clock limit at the latest.
    VLO_TRY_VERIFY_WITH_TIMEOUT(pictureSettled(), VloWait::kChildWaitMs);
    const long grown = memory.peakGrowthKb();
    qInfo("peak resident memory grew by %ld kB", grown);
    QVERIFY2(grown < 64 * 1024, qPrintable(QString("grew by %1 kB").arg(grown)));
    const QPixmap& shown = VloPreviewInfo::instance()->m_picture;
    QVERIFY(shown.isNull() || (shown.width() <= m_wall->width() && shown.height() <= m_wall->height()));
}

void TestStudentWall::timeoutSkipsFlaggedSeats()
{
    m_wall->onTimeout(); // nothing inserted yet
    QCOMPARE(seat(0)->getItemCount(), 0);

    const QString path = m_dir.filePath("page.png");
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QVERIFY(picture.save(path));
    VloPreviewInfo::instance()->m_imagePath = path;
    VloPreviewInfo::instance()->m_seatFlags[2] = true;
    QSignalSpy thumbs(m_wall, &VloStudentBkWidget::sigUpdateThumb);
    m_wall->onTimeout();
    QCOMPARE(thumbs.count(), 59);
    QCOMPARE(seat(2)->getItemCount(), 0);
    QCOMPARE(seat(3)->getItemCount(), 1);
}

void TestStudentWall::savesSixtyJpegFiles()
{
    m_wall->showCurrentCanvases({0, 1, 2, 3});
    stroke(1, 8000);
    m_wall->saveCanvases();

    const QDir images(m_dir.filePath("image"));
    const QStringList folders = images.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    QVERIFY(QDateTime::fromString(folders.first(), "yyyyMMddhhmmss").isValid());
    const QDir folder(images.filePath(folders.first()));
    QStringList expected;
    for (int i = 0; i < 60; ++i)
        expected << QStringLiteral("%1.jpg").arg(i);
    QStringList files = folder.entryList(QDir::Files);
    std::sort(expected.begin(), expected.end());
    std::sort(files.begin(), files.end());
    QCOMPARE(files, expected);

    // A laid-out seat of 460 x 637 saves its canvas to fit a 637-pixel square.
    QImageReader reader(folder.filePath("1.jpg"));
    QCOMPARE(reader.format(), QByteArray("jpeg"));
    const QImage saved = reader.read();
    QCOMPARE(saved.height(), 637);
    QVERIFY(saved.width() < 637);
    QVERIFY(!QImage(folder.filePath("59.jpg")).isNull());
}

void TestStudentWall::backButtonAndBackground()
{
    m_wall->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_wall));
    auto* back = m_wall->findChild<QPushButton*>(QStringLiteral("pushButtonBack"));
    QCOMPARE(back->size(), QSize(108, 108));
    QCOMPARE(back->pos(), QPoint(1920 - 108 - 10, 1080 - 108 - 10));
    QSignalSpy clicked(m_wall, &VloStudentBkWidget::sigBackClicked);
    QTest::mouseClick(back, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);

    const QPixmap background = m_wall->palette().brush(QPalette::Window).texture();
    QCOMPARE(background.size(), QSize(1920, 1080));
}

QTEST_MAIN(TestStudentWall)
#include "tst_widgets_wall.moc"
