#include "FakeChildFolder.h"
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloWait.h"
#include "VloX11ChildWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

namespace {

const QColor kChildColour(0x2e, 0x7d, 0x32);
const QColor kLessonColour(0x30, 0x40, 0x90);

// A full-screen lesson window with its host and the control, as the classroom program has them.
struct Lesson
{
    QWidget window;
    VloInteractionProcessWidget* host;
    VloInteractionModeControl control;

    Lesson() : host(new VloInteractionProcessWidget(&window)), control(host)
    {
        window.setWindowFlags(Qt::FramelessWindowHint);
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, kLessonColour);
        window.setPalette(palette);
        window.setGeometry(QGuiApplication::primaryScreen()->geometry());
        host->hide();
        QObject::connect(host, &VloInteractionProcessWidget::sigGatewayStatus, &control,
                         &VloInteractionModeControl::onGatewayStatus);
        QObject::connect(host, &VloInteractionProcessWidget::sigProcessExit, &control,
                         &VloInteractionModeControl::onProcessExit);
        window.show();
    }
};

QImage screenshot(const QString& name)
{
    const QImage image = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    QDir().mkpath(QStringLiteral(VLO_SCREENSHOT_DIR));
    image.save(QStringLiteral(VLO_SCREENSHOT_DIR "/%1.png").arg(name));
    return image;
}

bool colourAt(const QImage& image, int x, int y, const QColor& colour)
{
    return image.pixelColor(x, y).rgb() == colour.rgb();
}

// Waits until the screen shows `colour` at (x, y), the child having painted after a change.
bool waitForColour(int x, int y, const QColor& colour)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < VloWait::kChildWaitMs) {
        if (colourAt(QGuiApplication::primaryScreen()->grabWindow(0).toImage(), x, y, colour))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Embeds the fake child's window once it exists; returns the bits of the call that ended the
// wait ("not found" while the child is still creating its window).
int embedOnceShown(VloInteractionProcessWidget* host)
{
    QElapsedTimer timer;
    timer.start();
    int bits = host->embedChildWindow();
    while (bits == VloInteractionProcessWidget::WindowNotFound && timer.elapsed() < VloWait::kChildWaitMs) {
        QTest::qWait(20);
        bits = host->embedChildWindow();
    }
    return bits;
}

// The longest gap between the ticks of a 10 ms timer on the GUI thread: how long the board could
// not repaint or take a click.
class StallMeter : public QObject
{
public:
    StallMeter()
    {
        connect(&m_timer, &QTimer::timeout, this, &StallMeter::tick);
        m_clock.start();
        m_timer.start(10);
    }

    qint64 worstMs()
    {
        tick();
        return m_worst;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.elapsed();
        m_worst = qMax(m_worst, now - m_last);
        m_last = now;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_worst = 0;
};

// The embedded child's window: the one foreign window of this application.
QWindow* childWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [](const QWindow* window) {
        return window->type() == Qt::ForeignWindow;
    });
    return found == windows.end() ? nullptr : *found;
}

// Hands the host one event as the X server would deliver it. Steps, in screen pixels:
//   "ask W"     the child asks for width W as it sizes itself as a screen-edge panel (position,
//               width and its own height, 70 pixels short of the screen)
//   "move W"    the child asks only for the position of a W-wide panel; the request's width is
//               filled in from the window's present width, here 100
//   "placed W"  the server reports the window placed as a W-wide panel over the whole height,
//               as an earlier answer of the host's left it
void feedEvent(VloInteractionProcessWidget* host, WId lesson, WId child, const QString& step,
               const QSize& screen)
{
    const int width = step.section(QLatin1Char(' '), 1).toInt();
    const int x = screen.width() - width;
    if (step.startsWith(QLatin1String("placed"))) {
        xcb_configure_notify_event_t event = {};
        event.response_type = XCB_CONFIGURE_NOTIFY;
        event.event = xcb_window_t(child);
        event.window = xcb_window_t(child);
        event.x = int16_t(x);
        event.width = uint16_t(width);
        event.height = uint16_t(screen.height());
        host->nativeEventFilter("xcb_generic_event_t", &event, nullptr);
        return;
    }
    xcb_configure_request_event_t event = {};
    event.response_type = XCB_CONFIGURE_REQUEST;
    event.parent = xcb_window_t(lesson);
    event.window = xcb_window_t(child);
    event.x = int16_t(x);
    event.value_mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y;
    if (step.startsWith(QLatin1String("ask"))) {
        event.value_mask |= XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT;
        event.width = uint16_t(width);
        event.height = uint16_t(screen.height() - 70);
    } else {
        event.width = 100;
        event.height = uint16_t(screen.height());
    }
    host->nativeEventFilter("xcb_generic_event_t", &event, nullptr);
}

} // namespace

class TestHostEmbedding : public QObject
{
    Q_OBJECT

private slots:
    void panelFollowsTheChild();
    void panelWidths_data();
    void panelWidths();
    void eventOrders_data();
    void eventOrders();
    void embeddingBits();
    void boardStaysResponsiveWhileAChildStarts();
    void windowlessChild();
    void closeIsLoggedByTheChild();
    void exitWaitsForASavingChild();
    void childIgnoringCloseIsEnded();
};

void TestHostEmbedding::panelFollowsTheChild()
{
    FakeChildFolder folder({"write vlo_gatewaystatus-1", "wait vlo_sgwwm", "panel 200", "wait vlo_cvwpt",
                            "panel 960", "sleep 60000"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    const QSize screen = lesson.window.size();
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, VloWait::kChildWaitMs);

    lesson.control.onWriteClicked();
    QVERIFY(folder.waitForLine("panel 200"));
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), VloWait::kChildWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(),
                                 QRect(screen.width() - 200, 0, 200, screen.height()), VloWait::kChildWaitMs);
    // The child has taken the panel's full height from the host before it resizes again.
    const QString fullHeight = QStringLiteral("size 200x%1").arg(screen.height());
    VLO_TRY_VERIFY_WITH_TIMEOUT(folder.log().mid(folder.log().indexOf("panel 200")).contains(fullHeight),
                                VloWait::kChildWaitMs);
    QVERIFY(waitForColour(screen.width() - 100, screen.height() - 3, kChildColour));
    QImage shot = screenshot("host_panel_200");
    QVERIFY(colourAt(shot, screen.width() - 201, screen.height() / 2, kLessonColour));
    QVERIFY(colourAt(shot, screen.width() - 199, 5, kChildColour));

    // The child widens itself to half the screen: the panel follows, still at the right edge.
    lesson.host->sendRefreshVoteResult();
    QVERIFY(folder.waitForLine("panel 960"));
    const int half = screen.width() / 2;
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(),
                                 QRect(screen.width() - 960, 0, 960, screen.height()), VloWait::kChildWaitMs);
    QVERIFY(waitForColour(screen.width() - 959, screen.height() - 3, kChildColour));
    shot = screenshot("host_panel_half");
    QVERIFY(colourAt(shot, screen.width() - 961, screen.height() / 2, kLessonColour));
    QVERIFY(colourAt(shot, half + 10, screen.height() - 5, kChildColour));
}

void TestHostEmbedding::panelWidths_data()
{
    QTest::addColumn<QSize>("lessonSize");
    QTest::addColumn<int>("childWidth");
    QTest::addColumn<QRect>("panel");

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const int w = screen.width();
    const int h = screen.height();
    QTest::newRow("node page") << screen << 200 << QRect(w - 200, 0, 200, h);
    QTest::newRow("half the screen") << screen << w / 2 << QRect(w - w / 2, 0, w / 2, h);
    QTest::newRow("whole width") << screen << w << QRect(0, 0, w, h);
    QTest::newRow("wider than a small lesson window")
        << QSize(1280, 800) << w / 2 << QRect(1280 - w / 2, 0, w / 2, 800);
    QTest::newRow("clamped to a small lesson window") << QSize(1280, 800) << w << QRect(0, 0, 1280, 800);
}

void TestHostEmbedding::panelWidths()
{
    QFETCH(QSize, lessonSize);
    QFETCH(int, childWidth);
    QFETCH(QRect, panel);

    FakeChildFolder folder({"wait go", QStringLiteral("panel %1").arg(childWidth), "sleep 60000"});
    Lesson lesson;
    lesson.window.setGeometry(QRect(QPoint(0, 0), lessonSize));
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    QCOMPARE(embedOnceShown(lesson.host), int(VloInteractionProcessWidget::EmbeddedNow));
    lesson.host->show();
    lesson.host->writeCommand("go");
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(), panel, VloWait::kChildWaitMs);
    // The child's window is put back over the whole panel, wherever it placed itself.
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->findChild<QWidget*>()->geometry(),
                                 QRect(QPoint(0, 0), panel.size()), VloWait::kChildWaitMs);
    QVERIFY(waitForColour(panel.x() + 2, panel.height() - 3, kChildColour));
}

void TestHostEmbedding::eventOrders_data()
{
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<int>("panelWidth");

    // The orders seen when the panel stayed 100 pixels wide: the child's resize to the node page
    // and the host's placement of the old width reach the server in either order, and events
    // for one window may arrive merged into the last one.
    QTest::newRow("resize, then the old placement") << QStringList{"ask 200", "placed 100"} << 200;
    QTest::newRow("old placement, then the resize") << QStringList{"placed 100", "ask 200"} << 200;
    QTest::newRow("resize and its own placement")
        << QStringList{"placed 100", "ask 200", "placed 200"} << 200;
    QTest::newRow("resize, then a move") << QStringList{"ask 200", "move 200", "placed 100"} << 200;
    QTest::newRow("two resizes, the older placement last")
        << QStringList{"ask 960", "ask 200", "placed 960"} << 200;
    QTest::newRow("narrow, then wide, placements swapped")
        << QStringList{"ask 200", "placed 960", "ask 960", "placed 200"} << 960;
}

void TestHostEmbedding::eventOrders()
{
    QFETCH(QStringList, events);
    QFETCH(int, panelWidth);

    FakeChildFolder folder({"sleep 60000"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    QCOMPARE(embedOnceShown(lesson.host), int(VloInteractionProcessWidget::EmbeddedNow));
    lesson.host->show();
    QWindow* child = childWindow();
    QVERIFY(child);
    const QSize screen = lesson.window.size();
    QTest::qWait(100);

    for (const QString& event : events)
        feedEvent(lesson.host, lesson.window.winId(), child->winId(), event, screen);
    const QRect panel(screen.width() - panelWidth, 0, panelWidth, screen.height());
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(), panel, VloWait::kChildWaitMs);
    // The server's word: the child's window covers the panel.
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(child->winId()), panel, VloWait::kChildWaitMs);
    // And the child was told so, though its own request asked for less height.
    const auto lastSize = [&folder] {
        const QStringList sizes = folder.log().filter(QRegularExpression(QStringLiteral("^size ")));
        return sizes.isEmpty() ? QString() : sizes.last();
    };
    VLO_TRY_COMPARE_WITH_TIMEOUT(
        lastSize(), QStringLiteral("size %1x%2").arg(panelWidth).arg(screen.height()), VloWait::kChildWaitMs);
}

void TestHostEmbedding::embeddingBits()
{
    using H = VloInteractionProcessWidget;
    FakeChildFolder folder({"wait crash-now", "crash"});
    Lesson lesson;
    QCOMPARE(embedOnceShown(lesson.host), int(H::EmbeddedNow));
    QCOMPARE(lesson.host->embedChildWindow(), int(H::AlreadyEmbedded));

    QSignalSpy ended(lesson.host, &H::sigProcessExit);
    lesson.host->writeCommand("crash-now");
    VLO_TRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, VloWait::kChildWaitMs);
    // The new child has no window yet: it is looked for from a timer and embedded on its own.
    QSignalSpy embedded(lesson.host, &H::sigChildWindowEmbedded);
    QCOMPARE(lesson.host->embedChildWindow(), int(H::StartedNow | H::WindowNotFound));
    VLO_TRY_COMPARE_WITH_TIMEOUT(embedded.count(), 1, VloWait::kChildWaitMs);
    QCOMPARE(lesson.host->embedChildWindow(), int(H::AlreadyEmbedded));
    QCOMPARE(folder.log().count("start args 1"), 2);
}

void TestHostEmbedding::boardStaysResponsiveWhileAChildStarts()
{
    FakeChildFolder folder({"write vlo_gatewaystatus-1", "exit 0"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, VloWait::kChildWaitMs);
    VLO_TRY_VERIFY_WITH_TIMEOUT(!lesson.host->isChildRunning(), VloWait::kChildWaitMs);

    // Write starts a new child whose window takes two seconds to appear.
    folder.setScript({"showafter 2000", "wait vlo_sgwwm", "sleep 2500", "panel 200", "sleep 60000"});
    StallMeter meter;
    lesson.control.onWriteClicked();
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), VloWait::kChildWaitMs);
    const QSize screen = lesson.window.size();
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(),
                                 QRect(screen.width() - 200, 0, 200, screen.height()), VloWait::kChildWaitMs);
    const qint64 worst = meter.worstMs();
    qInfo("worst GUI-thread stall while the child started: %lld ms", worst);
    // A wait on the GUI thread for the window would stall for the two seconds.
    QVERIFY2(worst < 1000, qPrintable(QStringLiteral("stalled %1 ms").arg(worst)));
    QCOMPARE(folder.log().count("start args 1"), 1);
}

void TestHostEmbedding::windowlessChild()
{
    using H = VloInteractionProcessWidget;
    FakeChildFolder folder({"nowindow", "sleep 60000"});
    Lesson lesson;
    QVERIFY(folder.waitForLine("start args 1"));
    QCOMPARE(lesson.host->embedChildWindow(), int(H::WindowNotFound));
    // Without a window to ask, SIGTERM is the request to end.
    lesson.host->closeChild();
    QVERIFY(!lesson.host->isChildRunning());
    QVERIFY(folder.log().contains("term"));
}

void TestHostEmbedding::closeIsLoggedByTheChild()
{
    FakeChildFolder folder({"sleep 60000"});
    Lesson lesson;
    QCOMPARE(embedOnceShown(lesson.host), int(VloInteractionProcessWidget::EmbeddedNow));
    QSignalSpy ended(lesson.host, &VloInteractionProcessWidget::sigProcessExit);
    lesson.host->closeChild();
    QVERIFY(!lesson.host->isChildRunning());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|exit|term)")), (QStringList{"close", "exit"}));
}

void TestHostEmbedding::exitWaitsForASavingChild()
{
    FakeChildFolder folder({"slowclose 3000", "sleep 60000"});
    {
        Lesson lesson;
        QCOMPARE(embedOnceShown(lesson.host), int(VloInteractionProcessWidget::EmbeddedNow));
    }
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|saved|exit|term)")),
             (QStringList{"close", "saved", "exit"}));
}

void TestHostEmbedding::childIgnoringCloseIsEnded()
{
    FakeChildFolder folder({"ignoreclose", "ignoreterm", "sleep 60000"});
    Lesson lesson;
    QCOMPARE(embedOnceShown(lesson.host), int(VloInteractionProcessWidget::EmbeddedNow));
    lesson.host->closeChild();
    QVERIFY(!lesson.host->isChildRunning());
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|term|exit)")),
             (QStringList{"close ignored", "term ignored"}));
}

QTEST_MAIN(TestHostEmbedding)
#include "tst_hostembedding.moc"
