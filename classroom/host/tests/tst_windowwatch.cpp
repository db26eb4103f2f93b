// The host's watch for a late child's window under a real X server, while another program maps
// many windows of its own: the board keeps answering the window manager's pings (how fast is a
// figure, printed), and its thread goes on while the server answers nothing at all; a window
// that only claims to be the child's (its title and _NET_WM_PID) is not taken for it. A press
// among many windows of another program costs the board the same few requests as on an empty
// screen: the window comes from the watch, not from a look over the screen's windows.
#include "FakeChildFolder.h"
#include "HostWindowFound.h"
#include "ModeControlLesson.h"
#include "VloProgramCheck.h"
#include "VloServerWindows.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloX11ChildWindow.h"

#include <QSignalSpy>
#include <QX11Info>
#include <QtTest>

#include <xcb/xcb.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>

namespace {

// The fake child, stopped at its start before it made its window; its pid, or 0.
pid_t stoppedChild(const FakeChildFolder& folder)
{
    if (!folder.waitForLine(QStringLiteral("stopped")))
        return 0;
    const QStringList lines = folder.log().filter(QRegularExpression(QStringLiteral("^pid \\d+$")));
    return lines.isEmpty() ? 0 : pid_t(lines.last().section(QLatin1Char(' '), 1).toInt());
}

// The running fake child's pid, once its log names it; 0 when it does not.
qint64 childPid(const FakeChildFolder& folder)
{
    const QRegularExpression pidLine(QStringLiteral("^pid \\d+$"));
    if (!QTest::qWaitFor([&] { return !folder.log().filter(pidLine).isEmpty(); }, VloWait::kChildWaitMs))
        return 0;
    const QStringList lines = folder.log().filter(pidLine);
    return lines.isEmpty() ? 0 : lines.last().section(QLatin1Char(' '), 1).toLongLong();
}

// The embedded child's window: the one foreign window of this application.
WId embeddedWindow()
{
    const QWindowList windows = QGuiApplication::allWindows();
    const auto found = std::find_if(windows.begin(), windows.end(), [](const QWindow* window) {
        return window->type() == Qt::ForeignWindow;
    });
    return found == windows.end() ? 0 : (*found)->winId();
}

// A lesson whose child has stopped at its start, before it made its window: the host looked for
// the window once and found none, so it watches every new top-level window for it.
struct AwaitedChild
{
    FakeChildFolder folder{QStringList{"stopatstart", "sleep 60000"}};
    Lesson lesson;
    QSignalSpy embedded{lesson.host, &VloInteractionProcessWidget::sigChildWindowEmbedded};
    pid_t pid = 0;

    // Empty once the host awaits the stopped child's window; otherwise what failed.
    QString ready()
    {
        if (!QTest::qWaitForWindowExposed(&lesson.window))
            return QStringLiteral("the lesson window was not shown");
        pid = stoppedChild(folder);
        if (pid <= 0)
            return QStringLiteral("the child did not stop at its start");
        const int found = lesson.host->embedChildWindow();
        if (found != VloInteractionProcessWidget::WindowNotFound)
            return QStringLiteral("the first look for the child's window answered %1").arg(found);
        return QString();
    }
};

// Requests this process has sent to the X server so far, by the sequence number of one more.
unsigned int requestsSent()
{
    xcb_connection_t* c = QX11Info::connection();
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(c);
    xcb_discard_reply(c, cookie.sequence);
    return cookie.sequence;
}

} // namespace

class TestWindowWatch : public QObject
{
    Q_OBJECT

private slots:
    void boardAnswersWhileWindowsCome_data();
    void boardAnswersWhileWindowsCome();
    void boardGoesOnWhileTheServerIsHeld();
    void strangerIsNotTaken();
    void pressAmongManyWindows_data();
    void pressAmongManyWindows();
};

void TestWindowWatch::boardAnswersWhileWindowsCome_data()
{
    QTest::addColumn<QStringList>("windows");
    QTest::newRow("5,000 top-level windows") << QStringList{"toplevels", "5000"};
    QTest::newRow("a window of 100 x 100 subwindows mapped 5 times")
        << QStringList{"nested", "100", "100", "5"};
}

void TestWindowWatch::boardAnswersWhileWindowsCome()
{
    QFETCH(QStringList, windows);

    // The child's window is awaited: the board watches every new top-level window.
    AwaitedChild awaited;
    const QString ready = awaited.ready();
    QVERIFY2(ready.isEmpty(), qPrintable(ready));

    VloStartedProgram other;
    other.start(QStringLiteral(VLO_XCLIENT_PATH),
                QStringList{"ping", QString::number(awaited.lesson.window.winId())} + windows);
    QByteArray output;
    VLO_TRY_VERIFY_RUNNING(other, (output += other.readAllStandardOutput()).endsWith("kept\n"));
    const QStringList lines = QString::fromUtf8(output).split('\n', Qt::SkipEmptyParts);
    QVector<int> pings;
    for (const QString& line : lines) {
        if (line.startsWith(QLatin1String("ping ")))
            pings << line.section(' ', 1).toInt();
    }
    QVERIFY2(pings.size() > 20, qPrintable(lines.join('\n')));
    qInfo("%d pings, the slowest answered in %d ms", int(pings.size()),
          *std::max_element(pings.begin(), pings.end()));

    // None of them was taken for the child's; the child's own still is, when it comes.
    QCOMPARE(awaited.embedded.count(), 0);
    QVERIFY(::kill(awaited.pid, SIGCONT) == 0);
    VLO_TRY_COMPARE_WITH_TIMEOUT(awaited.embedded.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(embeddedWindow() != 0);
    // The other program's windows lie over the board: they go once the server has unmapped it.
    awaited.lesson.window.hide();
    xcb_connection_t* c = QX11Info::connection();
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    other.closeWriteChannel();
    VLO_VERIFY_ENDS(other);
}

void TestWindowWatch::boardGoesOnWhileTheServerIsHeld()
{
    AwaitedChild awaited;
    const QString ready = awaited.ready();
    QVERIFY2(ready.isEmpty(), qPrintable(ready));

    // Another program holds the X server and maps windows meanwhile: the watch gets their events,
    // but none of its requests is answered until the server is let go. (A few windows: the server
    // does not even read a client's requests while it is held, and the requests of hundreds of
    // windows fill the watch's socket, whose write then waits.)
    VloStartedProgram holder;
    holder.start(QStringLiteral(VLO_XCLIENT_PATH), {"hold", "20"});
    VLO_TRY_VERIFY_RUNNING(holder, holder.canReadLine());
    QCOMPARE(QString::fromUtf8(holder.readLine()).trimmed(), QStringLiteral("held"));
    // The board's thread turns on: a watch that waited for the server would hold it until the
    // holder's own bound lets the server go.
    int turns = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&turns] { ++turns; });
    ticker.start(10);
    VLO_TRY_VERIFY_WITH_TIMEOUT(turns >= 3, VloWait::kChildWaitMs);
    holder.write("release\n");
    VLO_TRY_VERIFY_RUNNING(holder, holder.canReadLine());
    QCOMPARE(QString::fromUtf8(holder.readLine()).trimmed(), QStringLiteral("released by request"));

    // None of the windows is taken for the child's; the child's own still is, when it comes.
    QVERIFY(::kill(awaited.pid, SIGCONT) == 0);
    VLO_TRY_COMPARE_WITH_TIMEOUT(awaited.embedded.count(), 1, VloWait::kChildWaitMs);
    QVERIFY(embeddedWindow() != 0);
    holder.closeWriteChannel();
    VLO_VERIFY_ENDS(holder);
}

void TestWindowWatch::strangerIsNotTaken()
{
    AwaitedChild awaited;
    const QString ready = awaited.ready();
    QVERIFY2(ready.isEmpty(), qPrintable(ready));
    const pid_t pid = awaited.pid;

    // Another program shows a window with the child's title that claims the child's pid.
    VloStartedProgram stranger;
    stranger.start(QStringLiteral(VLO_XCLIENT_PATH), {"stranger", "Interaction", QString::number(pid)});
    VLO_TRY_VERIFY_RUNNING(stranger, stranger.canReadLine());
    const QString line = QString::fromUtf8(stranger.readLine()).trimmed();
    const WId strangerId = line.section(' ', 1).toULong();
    QVERIFY2(line.startsWith("window ") && strangerId != 0, qPrintable(line));

    // The child's window comes after it: that one is embedded, the stranger's stays where it was.
    QVERIFY(::kill(pid, SIGCONT) == 0);
    VLO_TRY_COMPARE_WITH_TIMEOUT(awaited.embedded.count(), 1, VloWait::kChildWaitMs);
    const WId child = embeddedWindow();
    QVERIFY(child != 0);
    QVERIFY(child != strangerId);
    QCOMPARE(VloX11ChildWindow::parent(strangerId), WId(QX11Info::appRootWindow()));
    // A look over the whole screen passes it by too, though it comes first.
    QCOMPARE(WId(VloServerWindows::childWindow("Interaction", pid)), child);

    stranger.closeWriteChannel();
    VLO_VERIFY_ENDS(stranger);
}

void TestWindowWatch::pressAmongManyWindows_data()
{
    QTest::addColumn<QStringList>("windows");
    QTest::newRow("5,000 top-level windows") << QStringList{"toplevels", "5000"};
    QTest::newRow("a window of 100 x 100 subwindows") << QStringList{"nested", "100", "100"};
}

void TestWindowWatch::pressAmongManyWindows()
{
    QFETCH(QStringList, windows);
    // A bound far above what embedding one window takes, far below one request per window.
    constexpr unsigned int kFewRequests = 500;

    FakeChildFolder folder{QStringList{"sleep 60000"}};
    VloStartedProgram other;
    other.start(QStringLiteral(VLO_XCLIENT_PATH), QStringList{"keep"} + windows);
    VLO_TRY_VERIFY_RUNNING(other, other.canReadLine());
    QCOMPARE(QString::fromUtf8(other.readLine()).trimmed(), QStringLiteral("ready"));

    // The child shows its window among them; the teacher presses Write.
    Lesson lesson;
    QVERIFY(QTest::qWaitForWindowExposed(&lesson.window));
    const qint64 pid = childPid(folder);
    QVERIFY(pid > 0);
    VLO_TRY_VERIFY_WITH_TIMEOUT(VloServerWindows::childWindow("Interaction", pid) != 0,
                                VloWait::kChildWaitMs);
    VLO_TRY_VERIFY_WITH_TIMEOUT(hostFoundChildWindow(lesson.host), VloWait::kChildWaitMs);
    const unsigned int before = requestsSent();
    const int bits = lesson.host->embedChildWindow();
    const unsigned int sent = requestsSent() - before - 1;
    qInfo("the press sent %u requests and answered %d", sent, bits);
    QVERIFY2(sent < kFewRequests, qPrintable(QStringLiteral("the press sent %1 requests").arg(sent)));
    QCOMPARE(bits, int(VloInteractionProcessWidget::EmbeddedNow));
    QVERIFY(embeddedWindow() != 0);

    other.closeWriteChannel();
    VLO_VERIFY_ENDS(other);
}

QTEST_MAIN(TestWindowWatch)
#include "tst_windowwatch.moc"
