#include "FakeChildFolder.h"
#include "HostWindowFound.h"
#include "VloInteractionKeys.h"
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloServerWindows.h"
#include "VloStartedProgram.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"
#include "VloX11ChildWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

#include <xcb/xcb.h>

#include <csignal>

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

// The fake child's pid, once it has logged it; 0 when it did not.
qint64 childPid(const FakeChildFolder& folder)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < VloWait::kChildWaitMs) {
        const QStringList lines = folder.log().filter(QRegularExpression(QStringLiteral("^pid \\d+$")));
        if (!lines.isEmpty())
            return lines.last().section(QLatin1Char(' '), 1).toLongLong();
        QTest::qWait(20);
    }
    return 0;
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

// One of this process's windows (the lesson window, the host's holder) is among its ancestors.
bool heldByUs(const VloServerWindow& window)
{
    return std::any_of(window.ancestors.begin(), window.ancestors.end(), VloServerWindows::isOwn);
}

// The window titled "Interaction" is embedded: shown in the lesson window, or held unmapped by a
// window of this process's; and no other window of the process shows anywhere.
bool embeddedAs(const QList<VloServerWindow>& windows, WId lesson, bool shown)
{
    const auto ours = [](const VloServerWindow& window) { return window.name == "Interaction"; };
    const bool embedded = std::any_of(windows.begin(), windows.end(), [&](const VloServerWindow& window) {
        return ours(window) &&
               (shown ? window.isBelow(lesson) && window.viewable : heldByUs(window) && !window.mapped);
    });
    const bool otherShown = std::any_of(windows.begin(), windows.end(), [&](const VloServerWindow& window) {
        return window.mapped && !(ours(window) && window.isBelow(lesson));
    });
    return embedded && !otherShown;
}

// The texts of the tips on screen, oldest first.
QStringList tipTexts()
{
    QStringList texts;
    for (const VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        texts << tip->text();
    return texts;
}

bool noneMapped(const QList<VloServerWindow>& windows)
{
    return std::none_of(windows.begin(), windows.end(),
                        [](const VloServerWindow& window) { return window.mapped; });
}

// Waits for the fake child to stop itself at its start; its pid, or 0.
qint64 stoppedChild(const FakeChildFolder& folder)
{
    return folder.waitForLine(QStringLiteral("stopped")) ? childPid(folder) : 0;
}

// Embeds the fake child's window once the X server shows it and the host's watch has found it;
// returns the bits of that call.
int embedOnceShown(VloInteractionProcessWidget* host, const FakeChildFolder& folder)
{
    const qint64 pid = childPid(folder);
    QElapsedTimer timer;
    timer.start();
    const auto shown = [pid] {
        const QList<VloServerWindow> windows = VloServerWindows::ofProcess(pid);
        return std::any_of(windows.begin(), windows.end(), [](const VloServerWindow& window) {
            return window.name == "Interaction" && window.viewable;
        });
    };
    while (pid > 0 && !(shown() && hostFoundChildWindow(host)) && timer.elapsed() < VloWait::kChildWaitMs)
        QTest::qWait(20);
    return host->embedChildWindow();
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
    void windowAfterTheLook();
    void windowAfterTheRoundEnded();
    void windowPlacedBeforeItIsEmbedded();
    void lateWindowWhilePanelHidden_data();
    void lateWindowWhilePanelHidden();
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
    QCOMPARE(embedOnceShown(lesson.host, folder), int(VloInteractionProcessWidget::EmbeddedNow));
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
    QCOMPARE(embedOnceShown(lesson.host, folder), int(VloInteractionProcessWidget::EmbeddedNow));
    lesson.host->show();
    QWindow* child = childWindow();
    QVERIFY(child);
    const QSize screen = lesson.window.size();
    // The show's own placement has reached the server first, so that the events below come
    // after it, in the order of the row.
    VLO_TRY_COMPARE_WITH_TIMEOUT(VloX11ChildWindow::geometry(child->winId()), lesson.host->geometry(),
                                 VloWait::kChildWaitMs);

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
    QCOMPARE(embedOnceShown(lesson.host, folder), int(H::EmbeddedNow));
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

    // Write starts a new child, which stops before it makes its window: its window is held back
    // until the test lets it go on.
    folder.setScript({"stopatstart", "wait vlo_sgwwm", "panel 200", "sleep 60000"});
    StallMeter meter;
    // Turns of a timer of the board's thread while the host awaits that window. A host that
    // waited for the window on this thread would let none through before its look had ended.
    int turnsWhileAwaited = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        if (lesson.host->isLookingForWindow())
            ++turnsWhileAwaited;
    });
    ticker.start(10);
    lesson.control.onWriteClicked();
    const qint64 pid = stoppedChild(folder);
    QVERIFY2(pid > 0, "the new child did not stop at its start");
    VLO_TRY_VERIFY2_WITH_TIMEOUT(turnsWhileAwaited >= 3,
                                 qPrintable(QStringLiteral("the board's thread turned %1 times while the "
                                                           "child's window was awaited")
                                                .arg(turnsWhileAwaited)),
                                 VloWait::kChildWaitMs);
    QVERIFY(::kill(pid_t(pid), SIGCONT) == 0);

    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), VloWait::kChildWaitMs);
    const QSize screen = lesson.window.size();
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(),
                                 QRect(screen.width() - 200, 0, 200, screen.height()), VloWait::kChildWaitMs);
    qInfo("worst GUI-thread stall while the child started: %lld ms", meter.worstMs());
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
    QSignalSpy closed(lesson.host, &VloInteractionProcessWidget::sigChildClosed);
    lesson.host->closeChild();
    VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(!lesson.host->isChildRunning());
    QVERIFY(folder.log().contains("term"));
}

void TestHostEmbedding::closeIsLoggedByTheChild()
{
    FakeChildFolder folder({"sleep 60000"});
    Lesson lesson;
    QCOMPARE(embedOnceShown(lesson.host, folder), int(VloInteractionProcessWidget::EmbeddedNow));
    QSignalSpy ended(lesson.host, &VloInteractionProcessWidget::sigProcessExit);
    QSignalSpy closed(lesson.host, &VloInteractionProcessWidget::sigChildClosed);
    lesson.host->closeChild();
    VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(!lesson.host->isChildRunning());
    QCOMPARE(ended.count(), 1);
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|exit|term)")), (QStringList{"close", "exit"}));
}

void TestHostEmbedding::exitWaitsForASavingChild()
{
    FakeChildFolder folder({"slowclose 3000", "sleep 60000"});
    {
        Lesson lesson;
        QCOMPARE(embedOnceShown(lesson.host, folder), int(VloInteractionProcessWidget::EmbeddedNow));
    }
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|saved|exit|term)")),
             (QStringList{"close", "saved", "exit"}));
}

void TestHostEmbedding::childIgnoringCloseIsEnded()
{
    FakeChildFolder folder({"ignoreclose", "ignoreterm", "sleep 60000"});
    Lesson lesson;
    QCOMPARE(embedOnceShown(lesson.host, folder), int(VloInteractionProcessWidget::EmbeddedNow));
    QSignalSpy closed(lesson.host, &VloInteractionProcessWidget::sigChildClosed);
    lesson.host->closeChild();
    // The close goes on while the event loop runs: the child, which ignores the request, still
    // runs when the call returns, and a second call changes nothing.
    QVERIFY(lesson.host->isChildRunning());
    lesson.host->closeChild();
    using H = VloInteractionProcessWidget;
    VLO_TRY_COMPARE_WITH_TIMEOUT(closed.count(), 1,
                                 H::kCloseWaitMs + H::kTerminateWaitMs + H::kKillWaitMs + VloWait::kSlackMs);
    QVERIFY(!lesson.host->isChildRunning());
    QCOMPARE(folder.log().filter(QRegularExpression("^(close|term|exit)")),
             (QStringList{"close ignored", "term ignored"}));
}

void TestHostEmbedding::windowAfterTheLook()
{
    using H = VloInteractionProcessWidget;
    FakeChildFolder folder({"write vlo_gatewaystatus-1", "wait crash-now", "crash"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    const QSize screen = lesson.window.size();
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, VloWait::kChildWaitMs);
    lesson.host->writeCommand("crash-now");
    VLO_TRY_VERIFY_WITH_TIMEOUT(!lesson.host->isChildRunning(), VloWait::kChildWaitMs);

    // Write starts a new child, which is stopped before it makes its window and goes on only
    // after the look for that window has ended. It places itself as the round's panel at the
    // screen's right edge, over the lesson's Write and Vote, when it reads the round's command.
    QVERIFY(folder.setScript(
        {"stopatstart", "wait vlo_sgwwm", "panel 200", "wait end-round", "write vlo_scm", "sleep 60000"}));
    QSignalSpy notFound(lesson.host, &H::sigChildWindowNotFound);
    lesson.control.onWriteClicked();
    const qint64 pid = stoppedChild(folder);
    QVERIFY2(pid > 0, "the new child did not stop at its start");
    VLO_TRY_COMPARE_WITH_TIMEOUT(notFound.count(), 1, VloWait::kChildWaitMs);
    QCOMPARE(tipTexts(),
             QStringList{QStringLiteral(
                 "The student canvas window is still loading. Please click the Student button later")});
    QVERIFY(lesson.host->isHidden());

    ::kill(pid_t(pid), SIGCONT);
    QVERIFY(folder.waitForLine("panel 200"));
    // The round still runs: its panel shows the window as soon as it comes, inside the lesson
    // window, and nothing of the child's stands on its own over the lesson.
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isVisible(), VloWait::kChildWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.host->geometry(),
                                 QRect(screen.width() - 200, 0, 200, screen.height()), VloWait::kChildWaitMs);
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        embeddedAs(VloServerWindows::ofProcess(pid), lesson.window.winId(), true),
        qPrintable(VloServerWindows::describe(VloServerWindows::ofProcess(pid), lesson.window.winId())),
        VloWait::kChildWaitMs);
    // (Near its top: the child may have sized itself 70 pixels short of this full-screen lesson
    // window before it was embedded, and its text stands in the middle.)
    QVERIFY(waitForColour(screen.width() - 100, 5, kChildColour));
    QVERIFY(waitForColour(screen.width() - 201, screen.height() / 2, kLessonColour));
    QCOMPARE(tipTexts(), QStringList());

    // The round ends: the child asks for its panel to be hidden, and no window of its shows.
    lesson.host->writeCommand("end-round");
    VLO_TRY_VERIFY_WITH_TIMEOUT(lesson.host->isHidden(), VloWait::kChildWaitMs);
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        noneMapped(VloServerWindows::ofProcess(pid)),
        qPrintable(VloServerWindows::describe(VloServerWindows::ofProcess(pid), lesson.window.winId())),
        VloWait::kChildWaitMs);
    QVERIFY(waitForColour(screen.width() - 100, screen.height() / 2, kLessonColour));
}

void TestHostEmbedding::windowPlacedBeforeItIsEmbedded()
{
    // The child has placed itself as a screen-edge panel, 70 pixels short of the screen, before
    // the panel is first asked for (as a late window that reads its round's command at once).
    FakeChildFolder folder({"panel 200", "sleep 60000"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    const QSize screen = lesson.window.size();
    QVERIFY(folder.waitForLine("panel 200"));
    const qint64 pid = childPid(folder);
    const auto placed = [&] {
        const QList<VloServerWindow> windows = VloServerWindows::ofProcess(pid);
        return std::any_of(windows.begin(), windows.end(), [&](const VloServerWindow& window) {
            return window.name == "Interaction" && window.viewable &&
                   VloX11ChildWindow::geometry(window.id) ==
                       QRect(screen.width() - 200, 0, 200, screen.height() - 70);
        });
    };
    VLO_TRY_VERIFY_WITH_TIMEOUT(placed(), VloWait::kChildWaitMs);
    VLO_TRY_VERIFY_WITH_TIMEOUT(hostFoundChildWindow(lesson.host), VloWait::kChildWaitMs);

    // Embedded and shown at once, it fills the whole panel.
    QCOMPARE(lesson.control.showInteractionPanel(), int(VloInteractionProcessWidget::EmbeddedNow));
    QVERIFY(lesson.host->isVisible());
    QVERIFY(waitForColour(screen.width() - 100, 5, kChildColour));
    QVERIFY(waitForColour(screen.width() - 100, screen.height() - 3, kChildColour));
}

void TestHostEmbedding::windowAfterTheRoundEnded()
{
    using H = VloInteractionProcessWidget;
    FakeChildFolder folder({"write vlo_gatewaystatus-1", "wait crash-now", "crash"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    VLO_TRY_COMPARE_WITH_TIMEOUT(lesson.control.state(), 1, VloWait::kChildWaitMs);
    lesson.host->writeCommand("crash-now");
    VLO_TRY_VERIFY_WITH_TIMEOUT(!lesson.host->isChildRunning(), VloWait::kChildWaitMs);

    // Write starts a new child that asks for its panel to be hidden before its window comes.
    QVERIFY(folder.setScript({"showafter 60000", "wait vlo_sgwwm", "write vlo_scm", "wait show-now", "show",
                              "panel 200", "sleep 60000"}));
    QSignalSpy hide(lesson.host, &H::sigHideThis);
    QSignalSpy embedded(lesson.host, &H::sigChildWindowEmbedded);
    lesson.control.onWriteClicked();
    VLO_TRY_COMPARE_WITH_TIMEOUT(hide.count(), 1, VloWait::kChildWaitMs);
    const qint64 pid = childPid(folder);
    QVERIFY(pid > 0);

    // No round wants the window now: it is embedded, and kept hidden.
    lesson.host->writeCommand("show-now");
    QVERIFY(folder.waitForLine("panel 200"));
    VLO_TRY_COMPARE_WITH_TIMEOUT(embedded.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(lesson.host->isHidden());
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        embeddedAs(VloServerWindows::ofProcess(pid), lesson.window.winId(), false),
        qPrintable(VloServerWindows::describe(VloServerWindows::ofProcess(pid), lesson.window.winId())),
        VloWait::kChildWaitMs);
}

void TestHostEmbedding::lateWindowWhilePanelHidden_data()
{
    QTest::addColumn<bool>("stranger");
    QTest::newRow("the child's window alone") << false;
    // Another program's window of the same title, shown while the child's is awaited.
    QTest::newRow("after a stranger's window titled Interaction") << true;
}

void TestHostEmbedding::lateWindowWhilePanelHidden()
{
    using H = VloInteractionProcessWidget;
    QFETCH(bool, stranger);

    // The first child stops before it makes its window; the panel is asked for and stays hidden.
    FakeChildFolder folder({"stopatstart", "panel 200", "sleep 60000"});
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    const WId lessonId = lesson.window.winId();
    const qint64 pid = stoppedChild(folder);
    QVERIFY2(pid > 0, "the child did not stop at its start");
    QSignalSpy embedded(lesson.host, &H::sigChildWindowEmbedded);
    QCOMPARE(lesson.host->embedChildWindow(), int(H::WindowNotFound));

    VloStartedProgram other;
    if (stranger) {
        QFile script(folder.filePath("stranger.txt"));
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write("sleep 60000\n") > 0);
        script.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("VLO_FAKE_SCRIPT", script.fileName());
        environment.insert("VLO_FAKE_LOG", folder.filePath("stranger.log"));
        other.setProcessEnvironment(environment);
        other.start(folder.filePath("Interaction"),
                    {QString::fromLatin1(VloInteractionKeys::kLaunchTokenDefault)});
        QVERIFY(other.waitForStarted(VloWait::kChildWaitMs));
        const auto strangerShown = [&] {
            const QList<VloServerWindow> windows = VloServerWindows::ofProcess(other.processId());
            return std::any_of(windows.begin(), windows.end(), [](const VloServerWindow& window) {
                return window.viewable && !heldByUs(window);
            });
        };
        VLO_TRY_VERIFY_WITH_TIMEOUT(strangerShown(), VloWait::kChildWaitMs);
    }

    // The child's window comes while the panel is hidden: it is embedded, kept unmapped, and
    // moves with the child's own geometry requests only inside the host.
    ::kill(pid_t(pid), SIGCONT);
    QVERIFY(folder.waitForLine("panel 200"));
    VLO_TRY_COMPARE_WITH_TIMEOUT(embedded.count(), 1, VloWait::kChildWaitMs);
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        embeddedAs(VloServerWindows::ofProcess(pid), lessonId, false),
        qPrintable(VloServerWindows::describe(VloServerWindows::ofProcess(pid), lessonId)),
        VloWait::kChildWaitMs);
    QVERIFY(lesson.host->isHidden());
    if (stranger) {
        const QList<VloServerWindow> windows = VloServerWindows::ofProcess(other.processId());
        QVERIFY2(std::none_of(windows.begin(), windows.end(), heldByUs),
                 qPrintable(VloServerWindows::describe(windows, lessonId)));
        other.killOnPurpose();
    }

    // A round asks for the panel: the window embedded before shows in it.
    QCOMPARE(lesson.host->embedChildWindow(), int(H::AlreadyEmbedded));
    lesson.host->show();
    VLO_TRY_VERIFY2_WITH_TIMEOUT(
        embeddedAs(VloServerWindows::ofProcess(pid), lessonId, true),
        qPrintable(VloServerWindows::describe(VloServerWindows::ofProcess(pid), lessonId)),
        VloWait::kChildWaitMs);
}

QTEST_MAIN(TestHostEmbedding)
#include "tst_hostembedding.moc"
