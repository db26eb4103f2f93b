#include "VloXdotool.h"

#include <QDir>
#include <QDirIterator>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>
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

    void copyProgram();
    void startProgram(QProcess& process);
    QImage screenshot(const QString& name);
    // Waits until the screen shows `picture`'s opaque pixels at `at`.
    bool waitForPicture(const QImage& picture, const QPoint& at, int timeoutMs);
    // Waits until the screen shows `colour` at `at` (or, with `same` false, another colour).
    bool waitForColour(const QPoint& at, const QColor& colour, bool same, int timeoutMs);
    // The sizes of the shown windows titled "Interaction", as " <w>x<h>" each, once they are
    // `wanted` or after `timeoutMs`.
    QString waitForChildSize(const QSize& wanted, int timeoutMs);
    // The count of online pens the node page's label at `at` shows: the count whose label, drawn
    // here as the page draws it, is nearest to the screen's.
    static int shownOnlineCount(const QImage& shot, const QPoint& at);
    QString driverLog() const;
    // Processes running the copied interaction program.
    QStringList childProcesses() const;

    QString m_bin;
    VloXdotool m_xdo;
    bool m_ownNamespace = false;
    QScopedPointer<QTemporaryDir> m_folder;
};

namespace {
// The class choice and the exit question, 20 pixels less each way without a compositing manager;
// their controls from their centres.
const QSize kClassChoice(520, 348);
const QSize kQuestion(400, 160);
const QPoint kQuestionOk(65, 48);
const QPoint kSubjectBox(-43, 122);
const QPoint kGoClass(190, 122);
// The lesson window's parts: the tool bar under it, the status icon, the right bar with Write
// over Vote, and the panel of the interaction program.
const int kToolBarHeight = 70;
const QPoint kStatusIcon(50, 50);
const QSize kRightBar(70, 140);
const int kPanelWidth = 200;
const QColor kBoard("#2c3036");
// The node page in write mode: the online label on top, the students' 50-pixel rows under it
// (offline ones grey), and at the bottom its three 140 x 50 buttons (compare, show all, end),
// 30 pixels from either side, 10 apart, the last one 20 above the page's bottom.
const QSize kOnlineLabel(200, 50);
const QColor kOnlineLabelBack("#2c2c30");
const int kRowHeight = 50;
const QColor kOfflineRow("#e6e6e6");
const QSize kNodeButton(140, 50);
const int kNodeButtonLeft = 30;
const int kShowAllFromBottom = 20 + 50 + 10 + 50;
const int kEndFromBottom = 20 + 50;
const int kMaxPens = 60;
// The tool bar's minimise button, fifth from the right of 70-pixel buttons, and the overlay's back
// button on its bar.
const int kMinButtonFromRight = 4 * 70 + 35;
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
    m_bin = qEnvironmentVariable("VLO_APP_BIN");
    QVERIFY(QFile::exists(m_bin + "/Vellopen_Class"));
    QVERIFY(QFile::exists(m_bin + "/Interaction"));
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    m_ownNamespace = QProcess::execute("unshare", {"--pid", "--fork", "--mount-proc", "true"}) == 0;
    QDir().mkpath(VLO_SCREENSHOT_DIR);
}

void tst_ClassroomChildEndToEnd::copyProgram()
{
    m_folder.reset(new QTemporaryDir);
    QVERIFY(m_folder->isValid());
    QDirIterator it(m_bin, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString target = m_folder->filePath(QDir(m_bin).relativeFilePath(source));
        QDir().mkpath(QFileInfo(target).path());
        QVERIFY(QFile::copy(source, target));
    }
    QFile ini(m_folder->filePath("vellopen.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[General]\nLanguage=1\n");
    QFile script(m_folder->filePath("driver.txt"));
    QVERIFY(script.open(QIODevice::WriteOnly));
    script.write(kDriverScript);
}

void tst_ClassroomChildEndToEnd::startProgram(QProcess& process)
{
    const QString program = m_folder->filePath("Vellopen_Class");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VELLO_DRIVER_SCRIPT", m_folder->filePath("driver.txt"));
    env.insert("VELLO_DRIVER_LOG", m_folder->filePath("driver.log"));
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(QDir::rootPath());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // In a process namespace of its own, the program's scan for leftover interaction programs
    // sees only its own processes.
    if (m_ownNamespace)
        process.start("unshare", {"--pid", "--fork", "--kill-child", "--mount-proc", program});
    else
        process.start(program, QStringList());
    QVERIFY(process.waitForStarted());
}

QImage tst_ClassroomChildEndToEnd::screenshot(const QString& name)
{
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!name.isEmpty())
        shot.save(QStringLiteral(VLO_SCREENSHOT_DIR "/classroom_child_%1.png").arg(name));
    return shot;
}

bool tst_ClassroomChildEndToEnd::waitForPicture(const QImage& picture, const QPoint& at, int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        const QImage shot = screenshot(QString());
        bool same = true;
        for (int y = 0; y < picture.height() && same; ++y) {
            for (int x = 0; x < picture.width() && same; ++x) {
                const QColor want = picture.pixelColor(x, y);
                if (want.alpha() == 255)
                    same = shot.pixelColor(at + QPoint(x, y)).rgb() == want.rgb();
            }
        }
        if (same)
            return true;
        QTest::qWait(200);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

bool tst_ClassroomChildEndToEnd::waitForColour(const QPoint& at, const QColor& colour, bool same,
                                               int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    do {
        if ((screenshot(QString()).pixelColor(at) == colour) == same)
            return true;
        QTest::qWait(200);
    } while (waited.elapsed() < timeoutMs);
    return false;
}

QString tst_ClassroomChildEndToEnd::waitForChildSize(const QSize& wanted, int timeoutMs)
{
    const QString want = QString(" %1x%2").arg(wanted.width()).arg(wanted.height());
    QString seen;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < timeoutMs) {
        seen.clear();
        for (const Window& window : m_xdo.windows({"--name", "^Interaction$"}))
            seen += QString(" %1x%2").arg(window.geometry.width()).arg(window.geometry.height());
        if (seen == want)
            break;
        QTest::qWait(200);
    }
    return seen;
}

int tst_ClassroomChildEndToEnd::shownOnlineCount(const QImage& shot, const QPoint& at)
{
    const QImage shown = shot.copy(QRect(at, kOnlineLabel)).convertToFormat(QImage::Format_RGB32);
    // The page's fonts are not on Linux: the program puts the installed CJK font in their place.
    QFont font(QStringLiteral("HYQiHei-EES"));
    QFont::insertSubstitutions(font.family(), {"WenQuanYi Micro Hei", "Noto Sans CJK SC"});
    font.setPixelSize(20);
    int nearest = -1;
    qint64 nearestDistance = std::numeric_limits<qint64>::max();
    for (int count = 0; count <= kMaxPens; ++count) {
        QImage drawn(kOnlineLabel, QImage::Format_RGB32);
        drawn.fill(kOnlineLabelBack);
        QPainter painter(&drawn);
        painter.setFont(font);
        painter.setPen(QColor("#f43530"));
        painter.drawText(drawn.rect(), Qt::AlignCenter, QStringLiteral("在线：%1人").arg(count));
        painter.end();
        qint64 distance = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = shown.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                distance += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
            }
        }
        if (distance < nearestDistance) {
            nearestDistance = distance;
            nearest = count;
        }
    }
    return nearest;
}

QString tst_ClassroomChildEndToEnd::driverLog() const
{
    QFile log(m_folder->filePath("driver.log"));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

QStringList tst_ClassroomChildEndToEnd::childProcesses() const
{
    const QString child = QFileInfo(m_folder->filePath("Interaction")).canonicalFilePath();
    QStringList found;
    for (const QString& pid : QDir("/proc").entryList({"[0-9]*"}, QDir::Dirs)) {
        if (QFileInfo(QString("/proc/%1/exe").arg(pid)).symLinkTarget() == child)
            found << pid;
    }
    return found;
}

void tst_ClassroomChildEndToEnd::writeRoundShowsThePanelAndExitEndsTheChild()
{
    copyProgram();
    QProcess program;
    startProgram(program);
    const QStringList ours{"--class", "Vellopen_Class"};

    const Window choice = m_xdo.waitForWindow(ours, kClassChoice);
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    QTest::qWait(500);
    // The interaction program runs from the start, hidden.
    QCOMPARE(childProcesses().size(), 1);
    m_xdo.click(choice.geometry.center() + kSubjectBox);
    m_xdo.run({"type", "--delay", "20", "Maths"});
    m_xdo.click(choice.geometry.center() + kGoClass);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const Window board = m_xdo.waitForWindow(ours, screen.size());
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");

    // The driver's gateway reached the lesson through the child: the status icon says connected.
    const QImage connected(QStringLiteral(VLO_CLASS_IMAGES "/connected.png"));
    QVERIFY(!connected.isNull());
    const bool shown = waitForPicture(connected, kStatusIcon, 20000);
    screenshot("board_connected");
    QVERIFY2(shown, "the status icon does not show the connected receiver");
    QVERIFY(driverLog().contains(" open -> 0"));

    // Screen drawing: the minimise button hides the board under the overlay, whose back button
    // (on its bar at (w - 500, h - 200)) brings the board back.
    m_xdo.click(QPoint(screen.right() - kMinButtonFromRight, screen.bottom() - 37));
    QVERIFY2(waitForColour(screen.center(), kBoard, false, 10000), "the board did not hide");
    screenshot("screen_drawing");
    m_xdo.click(QPoint(screen.width() - 500, screen.height() - 200) + kOverlayBack);
    QVERIFY2(waitForColour(screen.center(), kBoard, true, 10000), "the board did not come back");
    QVERIFY(waitForPicture(connected, kStatusIcon, 5000));
    QVERIFY(!m_xdo.waitForWindow(ours, screen.size(), 1000).id.isEmpty());

    // Write: the receiver is put into write mode and the child's window shows as the panel.
    const int lessonHeight = screen.height() - kToolBarHeight;
    const QPoint write(screen.width() - kRightBar.width() / 2,
                       (lessonHeight - kRightBar.height()) / 2 + kRightBar.height() / 4);
    m_xdo.click(write);
    QElapsedTimer waited;
    waited.start();
    while (!driverLog().contains(" send 4") && waited.elapsed() < 10000)
        QTest::qWait(100);
    QVERIFY2(driverLog().contains(" send 4"), qPrintable(driverLog()));

    const QRect panel(screen.width() - kPanelWidth, 0, kPanelWidth, lessonHeight);
    // The child's window has the panel's size (xdotool's position of an embedded window is not
    // reliable), and the screen shows it at the right edge.
    QString seen = waitForChildSize(panel.size(), 10000);
    // The pens that came online with the round are counted on the node page.
    waited.restart();
    while (shownOnlineCount(screenshot(QString()), panel.topLeft()) != kOnlinePens &&
           waited.elapsed() < 10000)
        QTest::qWait(200);
    QTest::qWait(500);
    const QImage withPanel = screenshot("write_panel");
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
    QCOMPARE(shownOnlineCount(withPanel, panel.topLeft()), kOnlinePens);
    for (const int x : {panel.left(), panel.center().x(), panel.right()})
        QCOMPARE(withPanel.pixelColor(x, 2), kOnlineLabelBack);
    for (int row = 0; row <= kOnlinePens; ++row) {
        const QColor shown =
            withPanel.pixelColor(panel.left() + 5, kOnlineLabel.height() + row * kRowHeight + 5);
        QVERIFY2((shown == kOfflineRow) == (row == kOnlinePens),
                 qPrintable(QString("row %1 shows %2").arg(row).arg(shown.name())));
    }
    const std::pair<int, QColor> buttons[] = {
        {kShowAllFromBottom + kNodeButton.height() + 10, buttonColour("icon_contrast")},
        {kShowAllFromBottom, buttonColour("icon_preview")},
        {kEndFromBottom, buttonColour("icon_end")}};
    for (const auto& [fromBottom, colour] : buttons) {
        const QRect button(QPoint(panel.left() + kNodeButtonLeft, panel.bottom() + 1 - fromBottom),
                           kNodeButton);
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
    m_xdo.click(
        QPoint(panel.center().x(), panel.bottom() + 1 - kShowAllFromBottom + kNodeButton.height() / 2));
    const QRect wide(screen.width() - screen.width() / 2, 0, screen.width() / 2, lessonHeight);
    seen = waitForChildSize(wide.size(), 10000);
    QTest::qWait(800);
    const QImage withCanvases = screenshot("write_show_all");
    QVERIFY2(seen == QString(" %1x%2").arg(wide.width()).arg(wide.height()),
             qPrintable("the interaction window did not widen to half the screen:" + seen));
    for (const int y : {10, lessonHeight / 2, lessonHeight - 10}) {
        QVERIFY(withCanvases.pixelColor(wide.left(), y) != kBoard);
        QCOMPARE(withCanvases.pixelColor(wide.left() - 1, y), kBoard);
    }
    QCOMPARE(shownOnlineCount(withCanvases, panel.topLeft()), kOnlinePens);
    QVERIFY(near(
        withCanvases.pixelColor(panel.left() + kNodeButtonLeft + 5, panel.bottom() + 1 - kEndFromBottom + 25),
        buttonColour("icon_end")));

    // Exit through the question: the tool bar's exit button at its left end, then OK.
    m_xdo.click(QPoint(screen.left() + 34, screen.bottom() - 37));
    const Window question = m_xdo.waitForWindow(ours, kQuestion, 10000);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QTest::qWait(300);
    screenshot("exit_question");
    m_xdo.click(question.geometry.center() + kQuestionOk);
    if (program.state() != QProcess::NotRunning)
        program.waitForFinished(30000);
    QCOMPARE(program.state(), QProcess::NotRunning);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QCOMPARE(childProcesses(), QStringList());
}

QTEST_MAIN(tst_ClassroomChildEndToEnd)
#include "tst_ClassroomChildEndToEnd.moc"
