#include "VloBoardLesson.h"
#include "VloClassMainWindow.h"
#include "VloInteractionProcessWidget.h"
#include "VloLessonScreen.h"
#include "VloProgramCheck.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloWindowPing.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <thread>
#include <unistd.h>

// The classroom program's end while another program holds the write lock of its "storage.dat",
// on the test's X server: the teacher draws, the lock is taken, the teacher draws on and leaves.
// The board keeps answering while the program waits for its trail-save thread, the program ends
// within its bound while the lock is still held, its log says what is left, and the trails
// stored before the lock are still whole in the file for the next start to empty.
//
// And what arrives while such a close lasts, with a stand-in for the interaction program that
// plays its part on cue: a conversion's pages, a vote result, a test paper to convert, and a
// SIGTERM while the interaction program ignores both its close and SIGTERM. Nothing of it shows or
// starts, the log names each thing dropped, and the program ends within its bounds.
class tst_ClassroomCloseEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitWhileStorageIsLocked_data();
    void exitWhileStorageIsLocked();
    void workDuringTheClose_data();
    void workDuringTheClose();
    void exitWithAStubbornChild_data();
    void exitWithAStubbornChild();
    void windowManagerCloseWithAStubbornChild_data();
    void windowManagerCloseWithAStubbornChild();
    void classChoiceLeftWithAStubbornChild_data();
    void classChoiceLeftWithAStubbornChild();

private:
    // Copies the program folder with the host's stand-in in place of the interaction program,
    // playing `script`, its log going to `log`.
    bool copyWithStandInChild(const QStringList& script, const QTemporaryDir& scratch, const QString& log);

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("close_")};
};

namespace {

// How long the board may take to answer a ping while it is shown.
constexpr int kPingAnswerMs = 5000;

// Another connection to "storage.dat" (the sqlcipher shell with the key setting's default) that
// holds the database's write lock from `lock` until `release` or its destruction.
class StorageLock
{
public:
    explicit StorageLock(const QString& database) : m_database(database) {}
    ~StorageLock() { release(); }

    bool lock()
    {
        m_shell.setProcessChannelMode(QProcess::MergedChannels);
        m_shell.start(QStringLiteral("sqlcipher"), {"-batch", "-bail", m_database});
        if (!m_shell.waitForStarted(VloWait::kChildWaitMs))
            return false;
        // The marker comes only once the lock is held; the shell waits for the program's own
        // writes to end first.
        m_shell.write("PRAGMA key='fimbrask';\n.timeout 30000\nBEGIN EXCLUSIVE;\nselect 'locked';\n");
        return QTest::qWaitFor(
                   [this] {
                       m_output += m_shell.readAll();
                       return m_output.contains("locked") || m_shell.state() == QProcess::NotRunning;
                   },
                   VloWait::kChildWaitMs) &&
               m_output.contains("locked");
    }
    void release()
    {
        if (m_shell.state() == QProcess::NotRunning)
            return;
        m_shell.write("COMMIT;\n.quit\n");
        m_shell.closeWriteChannel();
        if (!m_shell.waitForFinished(VloWait::kChildWaitMs))
            m_shell.kill();
    }
    QByteArray output() const { return m_output; }

private:
    QString m_database;
    QProcess m_shell;
    QByteArray m_output;
};

} // namespace

void tst_ClassroomCloseEndToEnd::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    QCOMPARE(VloProgramCopy::sqlcipher(QStringLiteral(":memory:"), QStringLiteral("k"),
                                       QStringLiteral("select 1;")),
             QStringList{"1"});
    QVERIFY(VloWindowPing().isValid());
}

void tst_ClassroomCloseEndToEnd::exitWhileStorageIsLocked_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::newRow("the exit question") << false;
    QTest::newRow("SIGTERM during the wait") << true;
}

void tst_ClassroomCloseEndToEnd::exitWhileStorageIsLocked()
{
    QFETCH(bool, terminated);
    VloBoardLesson session(m_program, m_screen);
    const QString started = session.start(false);
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();

    // Two strokes are stored; then another program takes the lock, and two more strokes stay
    // with the trail-save thread, which waits for the lock.
    session.drawStroke(QPoint(screen.left() + 200, screen.top() + 200));
    session.drawStroke(QPoint(screen.left() + 200, screen.top() + 300));
    const QString count = QStringLiteral("select count(*) from T_VLO_TRAILS;");
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_program.storage(count), QStringList{"2"}, VloWait::kWaitMs);
    StorageLock storageLock(m_program.filePath(QStringLiteral("storage.dat")));
    QVERIFY2(storageLock.lock(), storageLock.output().constData());
    session.drawStroke(QPoint(screen.left() + 200, screen.top() + 400));
    session.drawStroke(QPoint(screen.left() + 200, screen.top() + 500));
    m_screen.shot(QStringLiteral("locked"));
    // The board answers while the lesson runs.
    VloWindowPing ping;
    const xcb_window_t boardWindow = session.board().id.toUInt();
    QVERIFY2(ping.ping(boardWindow, kPingAnswerMs) >= 0, "the board does not answer pings during the lesson");

    // Exit through the question.
    VloXdotool::Window question;
    const QString asked = session.openExitQuestion(question);
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);
    QElapsedTimer ending;
    ending.start();
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    // The interaction program is ended first; then the lesson window waits for the trail-save
    // thread, and nothing else answers the board's pings after the child has gone.
    VLO_TRY_VERIFY2_WITH_TIMEOUT(m_program.childProcesses().isEmpty(), "the interaction program did not end",
                                 VloWait::kChildWaitMs);
    // The wait for the thread has begun: the program ends within the close's bound, far below the
    // engine's 60 s of patience with a lock and far below how long the lock is held.
    QElapsedTimer closing;
    closing.start();
    const qint64 bound = VloClassMainWindow::kCloseBoundMs + VloWait::kSlackMs;

    // While the board is still shown, it answers every ping; the program ends while the lock is
    // still held. A SIGTERM (the session ends) comes once the waiting board has answered.
    int answered = 0;
    QElapsedTimer afterTerm;
    while (program.state() != QProcess::NotRunning && closing.elapsed() < bound) {
        if (ping.isViewable(boardWindow)) {
            const bool answer = ping.ping(boardWindow, kPingAnswerMs) >= 0;
            QVERIFY2(answer || !ping.isViewable(boardWindow) || program.state() == QProcess::NotRunning,
                     qPrintable(QStringLiteral("the board did not answer for %1 ms, %2 ms into the close")
                                    .arg(kPingAnswerMs)
                                    .arg(ending.elapsed())));
            if (answer && ++answered == 1 && terminated) {
                afterTerm.start();
                QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
            }
        }
        program.waitForFinished(100);
    }
    const qint64 ended = ending.elapsed();
    QVERIFY2(program.state() == QProcess::NotRunning,
             qPrintable(QStringLiteral("the program still runs %1 ms after the exit, %2 ms after the "
                                       "interaction program's end")
                            .arg(ended)
                            .arg(closing.elapsed())));
    qInfo("the program ended %lld ms after the exit; the board answered %d pings meanwhile", ended, answered);
    VLO_VERIFY_ENDS(program);
    // SIGTERM ends the wait within the interaction program's bound for SIGTERM.
    if (terminated)
        QVERIFY2(
            afterTerm.elapsed() < VloInteractionProcessWidget::kTerminateWaitMs + VloWait::kSlackMs,
            qPrintable(QStringLiteral("the program ended %1 ms after SIGTERM").arg(afterTerm.elapsed())));
    QVERIFY2(answered > 0, "the board was never seen waiting");

    // One line says what the close left, and why.
    const QStringList lines = m_program.logLines();
    const QRegularExpression left(
        terminated ? QStringLiteral("lesson: the program ends \\d+ ms into the wait for the "
                                    "trail-save thread; its 2 trail records and the stored "
                                    "trails are left for the next start to empty$")
                   : QStringLiteral("lesson: the trail-save thread did not finish within 10000 "
                                    "ms; its 2 trail records and the stored trails are left "
                                    "for the next start to empty$"));
    const QStringList closeLines =
        lines.filter(QRegularExpression(QStringLiteral("lesson: .*trail records")));
    QCOMPARE(closeLines.size(), 1);
    QVERIFY2(left.match(closeLines.first()).hasMatch(), qPrintable(closeLines.first()));
    QCOMPARE(lines.filter(QStringLiteral("SIGTERM")).size(), terminated ? 1 : 0);
    // The services' stop does not wait for the thread held up by the lock either.
    QCOMPARE(lines.filter(QStringLiteral("services: the trail-save thread is still storing")).size(), 1);

    // The lock goes only now. The two stored trails are whole; the two held ones were never
    // written.
    storageLock.release();
    const QStringList trails = m_program.storage(QStringLiteral("select Trail_Data from T_VLO_TRAILS;"));
    QCOMPARE(trails.size(), 2);
    for (const QString& trail : trails)
        QVERIFY2(QJsonDocument::fromJson(trail.toUtf8()).object().contains(QStringLiteral("Trace")),
                 qPrintable(trail));

    // The next start empties them.
    if (terminated)
        return;
    VloStartedProgram next;
    m_program.start(next);
    QVERIFY2(!m_program.waitForClassChoice().id.isEmpty(), "the class choice did not show");
    QCOMPARE(m_program.storage(count), QStringList{"0"});
    // Leaving the class choice ends the program with 255.
    next.expectExitCode(255);
    VloProgramCopy::askToClose(next);
    VLO_VERIFY_ENDS(next);
}

namespace {

// Stands in for the document converter: notes each start, waits for the go file, then hands over
// the test's page pictures one by one as the converter does.
const char kConverterScript[] = R"(#!/bin/sh
echo "start $1" >> "$VLO_CLOSE_CONVERT_LOG"
while [ ! -e "$VLO_CLOSE_CONVERT_GO" ]; do sleep 0.05; done
printf 'pages:3\r\n'
mkdir -p "$2"
for i in 1 2 3; do
    cp "$VLO_CLOSE_CONVERT_PAGES/$i.jpg" "$2/$i.jpg"
    printf 'index:%s\r\n' "$i"
done
printf 'convert success\r\n'
)";

// What the stand-in interaction program waits for on its standard input before it plays its part.
const char kCue[] = "close-test-cue";

bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString fileText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The pixels of the pointer's cursor as the X server shows it now; empty without XFixes.
QByteArray cursorLook()
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    QByteArray look;
    if (!xcb_connection_has_error(connection)) {
        // XFixes answers nothing before its version is asked.
        free(xcb_xfixes_query_version_reply(connection, xcb_xfixes_query_version(connection, 4, 0), nullptr));
        if (auto* image = xcb_xfixes_get_cursor_image_reply(
                connection, xcb_xfixes_get_cursor_image(connection), nullptr)) {
            look = QByteArray(reinterpret_cast<const char*>(xcb_xfixes_get_cursor_image_cursor_image(image)),
                              xcb_xfixes_get_cursor_image_cursor_image_length(image) * 4);
            free(image);
        }
    }
    xcb_disconnect(connection);
    return look;
}

// Notes when the X server maps the first top-level window of the program's that is a tip's
// height: told by the server itself on a connection of this process, with no process started
// per look. -1 until then.
class TipMapWatch
{
public:
    explicit TipMapWatch(const QElapsedTimer& clock)
        : m_clock(clock), m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        free(xcb_request_check(m_connection, xcb_change_window_attributes_checked(m_connection, root,
                                                                                  XCB_CW_EVENT_MASK, &mask)));
        m_thread = std::thread([this] { watch(); });
    }
    ~TipMapWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        xcb_disconnect(m_connection);
    }
    qint64 mappedAfter() const { return m_mappedAfter; }

private:
    void watch()
    {
        pollfd server{xcb_get_file_descriptor(m_connection), POLLIN, 0};
        while (!m_stop && m_mappedAfter < 0 && !xcb_connection_has_error(m_connection)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const qint64 at = m_clock.elapsed();
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (m_mappedAfter < 0 && isTip(map->window))
                        m_mappedAfter = at;
                }
                free(event);
            }
            ::poll(&server, 1, 100);
        }
    }
    bool isTip(xcb_window_t window)
    {
        auto* geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        const bool tipHeight = geometry && geometry->height == VloBoardLesson::kTipHeight;
        free(geometry);
        auto* name = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
        const bool ours = name && QByteArray(static_cast<const char*>(xcb_get_property_value(name)),
                                             xcb_get_property_value_length(name))
                                      .contains("Vellopen_Class");
        free(name);
        return tipHeight && ours;
    }

    const QElapsedTimer& m_clock;
    xcb_connection_t* m_connection;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_mappedAfter{-1};
};

// Writes the cue into the standard input of process `pid`, beside the commands of its parent.
bool cue(const QString& pid)
{
    const QByteArray path = "/proc/" + pid.toLatin1() + "/fd/0";
    const int input = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (input < 0)
        return false;
    const bool written = ::write(input, kCue, sizeof kCue - 1) == ssize_t(sizeof kCue - 1);
    ::close(input);
    return written;
}

// The pixels of `area`, every fourth each way, that differ between the two looks; with `colour`
// valid, only those that have turned about that colour.
int changedPixels(const QImage& before, const QImage& after, const QRect& area,
                  const QColor& colour = QColor())
{
    const auto near = [](const QColor& a, const QColor& b) {
        return qAbs(a.red() - b.red()) < 60 && qAbs(a.green() - b.green()) < 60 &&
               qAbs(a.blue() - b.blue()) < 60;
    };
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); y += 4) {
        for (int x = area.left(); x <= area.right(); x += 4) {
            const QColor now = after.pixelColor(x, y);
            if (before.pixelColor(x, y) != now && (!colour.isValid() || near(now, colour)))
                ++changed;
        }
    }
    return changed;
}

} // namespace

void tst_ClassroomCloseEndToEnd::workDuringTheClose_data()
{
    QTest::addColumn<QString>("work");
    QTest::newRow("a conversion's pages") << "conversion";
    QTest::newRow("a vote result") << "vote";
    QTest::newRow("a test paper to convert") << "testpaper";
    QTest::newRow("SIGTERM, the interaction program ignoring it") << "sigterm";
}

// The close begins as a window manager asks (Alt+F4, a desktop that logs out), with the
// interaction program still running and another program holding the database's write lock, so
// that the close lasts its whole bound. The close asks the interaction program to close too: the
// stand-in that plays a cue ignores the request, so that it still runs to play it (SIGTERM, at
// the end of the request's bound, ends it).
void tst_ClassroomCloseEndToEnd::workDuringTheClose()
{
    QFETCH(QString, work);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString paper = scratch.filePath(QStringLiteral("paper.pdf"));
    const QString document = scratch.filePath(QStringLiteral("lesson.pdf"));
    QVERIFY(writeFile(paper, "%PDF-1.4\n") && writeFile(document, "%PDF-1.4\n"));
    QVERIFY(QDir(scratch.path()).mkpath(QStringLiteral("pages")));
    // Red pages, which nothing else on the board shows.
    QImage page(400, 300, QImage::Format_RGB32);
    page.fill(Qt::red);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(page.save(scratch.filePath(QStringLiteral("pages/%1.jpg").arg(i)), "JPG"));

    QStringList script;
    const QString waitForCue = QStringLiteral("wait ") + QLatin1String(kCue);
    if (work == "vote")
        script =
            QStringList{"ignoreclose", waitForCue, "voteblock 0", "write vlo_voteresult", "write vlo_ocrw-1"};
    else if (work == "testpaper")
        script = QStringList{"ignoreclose", waitForCue, "write vlo_convertfile-" + paper};
    else if (work == "sigterm")
        script = QStringList{"ignoreclose", "ignoreterm"};

    // The stand-ins in place of the interaction program and of the converter.
    QVERIFY(m_program.copy(QByteArray()));
    const QString child = m_program.filePath(QStringLiteral("Interaction"));
    const QString converter = m_program.filePath(QStringLiteral("vloConvertSvr/vloConvert"));
    QVERIFY(QFile::remove(child) && QFile::copy(QStringLiteral(VLO_FAKE_CHILD), child));
    QVERIFY(QFile::remove(converter) && writeFile(converter, kConverterScript));
    const auto executable = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    QVERIFY(QFile::setPermissions(child, executable) && QFile::setPermissions(converter, executable));
    QVERIFY(writeFile(scratch.filePath(QStringLiteral("child.txt")), script.join('\n').toUtf8()));
    const QString converterLog = scratch.filePath(QStringLiteral("converter.log"));
    const QString childLog = scratch.filePath(QStringLiteral("child.log"));
    qputenv("VLO_FAKE_SCRIPT", scratch.filePath(QStringLiteral("child.txt")).toLocal8Bit());
    qputenv("VLO_FAKE_LOG", childLog.toLocal8Bit());
    qputenv("VLO_CLOSE_CONVERT_LOG", converterLog.toLocal8Bit());
    qputenv("VLO_CLOSE_CONVERT_GO", scratch.filePath(QStringLiteral("go")).toLocal8Bit());
    qputenv("VLO_CLOSE_CONVERT_PAGES", scratch.filePath(QStringLiteral("pages")).toLocal8Bit());

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.enter();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const xcb_window_t board = session.board().id.toUInt();
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const VloLessonScreen lesson(screen);
    VLO_TRY_VERIFY_RUNNING(program, fileText(childLog).contains(QStringLiteral("read vlo_cilf")));
    const QStringList children = m_program.childProcesses();
    QCOMPARE(children.size(), 1);

    if (work == "conversion") {
        // The teaching-plan button, right of the picture tool: the document goes to the converter,
        // which waits for its cue.
        m_xdo.click(lesson.toolButton(VloLessonScreen::Tool::Picture) + QPoint(70, 0));
        QList<VloXdotool::Window> dialogs;
        VLO_TRY_VERIFY_RUNNING(program, !(dialogs = m_xdo.windows({"--name", "Open Documents"})).isEmpty());
        QVERIFY2(VloScreenShots::waitUntilSettled(dialogs.first().geometry, VloWait::kChildWaitMs),
                 "the file dialog was not drawn");
        m_xdo.run({"windowfocus", "--sync", dialogs.first().id});
        m_xdo.run({"type", "--delay", "20", document});
        m_xdo.run({"key", "Return"});
        VLO_TRY_VERIFY_RUNNING(program, fileText(converterLog) == QStringLiteral("start %1\n").arg(document));
    }

    StorageLock storageLock(m_program.filePath(QStringLiteral("storage.dat")));
    QVERIFY2(storageLock.lock(), storageLock.output().constData());
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);
    QVERIFY2(VloScreenShots::waitUntilSettled(screen, VloWait::kWaitMs), "the board was not drawn");
    const QImage before = m_screen.shot(QStringLiteral("work_before_") + work);

    VloWindowPing windowManager;
    QElapsedTimer closing;
    closing.start();
    windowManager.requestClose(board);
    VLO_TRY_VERIFY_RUNNING(
        program, !m_program.logLines().filter(QStringLiteral("lesson: the close begins")).isEmpty());
    QElapsedTimer terminating;
    if (work == "conversion") {
        QVERIFY(writeFile(scratch.filePath(QStringLiteral("go")), QByteArray()));
    } else if (work == "sigterm") {
        terminating.start();
        QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    } else {
        QVERIFY(cue(children.first()));
    }

    // Until the program has ended, the board shows no page over it and no page picture on it.
    const bool terminated = work == "sigterm";
    const qint64 bound = VloWait::kSlackMs + (terminated ? VloInteractionProcessWidget::kTerminateWaitMs
                                                         : VloClassMainWindow::kCloseBoundMs);
    const QElapsedTimer& clock = terminated ? terminating : closing;
    const QRect lessonArea(0, 0, screen.width(), lesson.lessonHeight());
    const int countPageLooks = (lesson.countPage().width() / 4) * (lesson.countPage().height() / 4);
    int looks = 0;
    while (program.state() != QProcess::NotRunning && clock.elapsed() < bound) {
        const QImage now = m_screen.shot();
        // A look as the board goes shows what was below it.
        if (!windowManager.isViewable(board))
            break;
        ++looks;
        const int pagePixels = changedPixels(before, now, lesson.countPage());
        const int redPixels = changedPixels(before, now, lessonArea, Qt::red);
        if (pagePixels > countPageLooks / 10 || redPixels > 0) {
            m_screen.shot(QStringLiteral("work_") + work);
            QFAIL(qPrintable(QStringLiteral("%1 ms into the close the board shows %2")
                                 .arg(closing.elapsed())
                                 .arg(redPixels > 0 ? "a page picture" : "a page over it")));
        }
        program.waitForFinished(100);
    }
    QVERIFY2(program.state() == QProcess::NotRunning ||
                 program.waitForFinished(int(qMax<qint64>(1, bound - clock.elapsed()))),
             qPrintable(QStringLiteral("the program still runs %1 ms after %2")
                            .arg(clock.elapsed())
                            .arg(terminated ? "SIGTERM" : "the close began")));
    qInfo("the program ended %lld ms after the close began%s; %d looks at the board meanwhile",
          closing.elapsed(),
          terminated ? qPrintable(QStringLiteral(", %1 ms after SIGTERM").arg(terminating.elapsed())) : "",
          looks);
    VLO_VERIFY_ENDS(program);

    // The log names each thing dropped, then what the close left.
    QStringList expected{QStringLiteral("lesson: the close begins; the trail-save thread has %1 ms to finish")
                             .arg(VloClassMainWindow::kCloseBoundMs)};
    const QString dropped = QStringLiteral("lesson: the window is closing: ");
    if (work == "conversion") {
        for (int i = 1; i <= 3; ++i)
            expected << dropped +
                            QStringLiteral("page %1 of the conversion is not placed on the board").arg(i);
    } else if (work == "vote") {
        expected << dropped + "a vote result is not read" << dropped + "the vote count page is not shown";
    } else if (work == "testpaper") {
        expected << dropped + QStringLiteral("the test paper %1 is not converted").arg(paper);
    }
    const QString left =
        QStringLiteral("its 0 trail records and the stored trails are left for the next start to empty");
    if (terminated) {
        expected << QStringLiteral(
                        "lesson: the program ends <ms> ms into the wait for the trail-save thread; ") +
                        left
                 << QStringLiteral(
                        "lesson: the interaction program did not end within %1 ms of SIGTERM; it is killed")
                        .arg(VloInteractionProcessWidget::kTerminateWaitMs);
    } else {
        expected << QStringLiteral("lesson: the trail-save thread did not finish within %1 ms; ")
                            .arg(VloClassMainWindow::kCloseBoundMs) +
                        left;
    }
    const QStringList lines = m_program.logLines();
    QStringList lessonLines;
    for (const QString& line : lines.filter(QStringLiteral("lesson: ")))
        lessonLines << line.mid(line.indexOf(QStringLiteral("lesson: ")))
                           .replace(QRegularExpression(QStringLiteral("ends \\d+ ms into")),
                                    QStringLiteral("ends <ms> ms into"));
    QCOMPARE(lessonLines, expected);
    QCOMPARE(lines.filter(QStringLiteral("SIGTERM: the program ends as at exit")).size(), terminated ? 1 : 0);
    // The thread still waits in the engine: the program ends without its exit handlers.
    QCOMPARE(lines.filter(QStringLiteral("services: the trail-save thread is still storing")).size(), 1);
    QCOMPARE(lines
                 .filter(QStringLiteral(
                     "the program ends at once: the trail-save thread is still inside the storage engine"))
                 .size(),
             1);

    // No conversion but the teacher's own started; the stand-in child got its cue, or SIGTERM.
    QCOMPARE(fileText(converterLog),
             work == "conversion" ? QStringLiteral("start %1\n").arg(document) : QString());
    const QString childSaw = fileText(childLog);
    if (terminated)
        QVERIFY2(childSaw.contains(QStringLiteral("term ignored")), qPrintable(childSaw));
    else if (work != "conversion")
        QVERIFY2(childSaw.contains(QLatin1String(kCue)), qPrintable(childSaw));
}

bool tst_ClassroomCloseEndToEnd::copyWithStandInChild(const QStringList& script, const QTemporaryDir& scratch,
                                                      const QString& log)
{
    if (!m_program.copy(QByteArray()))
        return false;
    const QString child = m_program.filePath(QStringLiteral("Interaction"));
    if (!QFile::remove(child) || !QFile::copy(QStringLiteral(VLO_FAKE_CHILD), child) ||
        !QFile::setPermissions(child,
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    const QString scriptFile = scratch.filePath(QStringLiteral("child.txt"));
    if (!writeFile(scriptFile, script.join('\n').toUtf8()))
        return false;
    qputenv("VLO_FAKE_SCRIPT", scriptFile.toLocal8Bit());
    qputenv("VLO_FAKE_LOG", log.toLocal8Bit());
    return true;
}

void tst_ClassroomCloseEndToEnd::exitWithAStubbornChild_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::newRow("the child's close runs to the kill") << false;
    QTest::newRow("SIGTERM during the child's close") << true;
}

// The exit question answered while the interaction program ignores both its close request and
// SIGTERM: only SIGKILL ends it. The board keeps answering pings through the whole wait, the
// program ends within the child's bounds (or the bound of SIGTERM, when the session ends during
// them), and no process is left.
void tst_ClassroomCloseEndToEnd::exitWithAStubbornChild()
{
    QFETCH(bool, terminated);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString childLog = scratch.filePath(QStringLiteral("child.log"));
    QVERIFY(copyWithStandInChild({"ignoreclose", "ignoreterm"}, scratch, childLog));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.enter();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const xcb_window_t board = session.board().id.toUInt();
    VLO_TRY_VERIFY_RUNNING(program, fileText(childLog).contains(QStringLiteral("read vlo_cilf")));
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);

    const VloLessonScreen lesson(QGuiApplication::primaryScreen()->geometry());
    VloXdotool::Window question;
    const QString asked = session.openExitQuestion(question);
    QVERIFY2(asked.isEmpty(), qPrintable(asked));
    QElapsedTimer ending;
    ending.start();
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);

    // The program ends once the child is killed, or once SIGTERM's bound has passed.
    using Host = VloInteractionProcessWidget;
    const qint64 childBounds = Host::kCloseWaitMs + Host::kTerminateWaitMs + Host::kKillWaitMs;
    VloWindowPing ping;
    QElapsedTimer afterTerm;
    qint64 worst = 0;
    int answered = 0;
    const auto bound = [&] {
        return terminated && afterTerm.isValid()
                   ? afterTerm.elapsed() < Host::kTerminateWaitMs + VloWait::kSlackMs
                   : ending.elapsed() < childBounds + VloWait::kSlackMs;
    };
    while (program.state() != QProcess::NotRunning && bound()) {
        if (ping.isViewable(board)) {
            const qint64 answer = ping.ping(board, kPingAnswerMs);
            QVERIFY2(answer >= 0 || !ping.isViewable(board) || program.state() == QProcess::NotRunning,
                     qPrintable(QStringLiteral("the board did not answer for %1 ms, %2 ms into the exit")
                                    .arg(kPingAnswerMs)
                                    .arg(ending.elapsed())));
            if (answer >= 0) {
                worst = qMax(worst, answer);
                ++answered;
            }
            // The exit button once more while the board waits: the answer to the next ping comes
            // after the click was handled, and no question has opened by then.
            if (answered == 1 && !terminated) {
                m_xdo.click(lesson.exitButton());
                if (ping.ping(board, kPingAnswerMs) >= 0) {
                    for (const VloXdotool::Window& window : m_xdo.windows({"--class", "Vellopen_Class"}))
                        QVERIFY2(window.geometry.size() != VloLessonScreen::kQuestion &&
                                     window.geometry.size() != VloLessonScreen::kQuestion - QSize(20, 20),
                                 "a click during the exit opened the question again");
                }
            }
        }
        // The session ends while the child is being asked to close, once the board has answered.
        if (terminated && !afterTerm.isValid() && answered > 0 &&
            fileText(childLog).contains(QStringLiteral("close ignored"))) {
            afterTerm.start();
            QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        }
        program.waitForFinished(50);
    }
    QVERIFY2(program.state() == QProcess::NotRunning,
             qPrintable(QStringLiteral("the program still runs %1 ms after the exit%2")
                            .arg(ending.elapsed())
                            .arg(afterTerm.isValid()
                                     ? QStringLiteral(", %1 ms after SIGTERM").arg(afterTerm.elapsed())
                                     : QString())));
    qInfo("the program ended %lld ms after the exit%s; the board answered %d pings, the slowest in %lld ms",
          ending.elapsed(),
          afterTerm.isValid() ? qPrintable(QStringLiteral(", %1 ms after SIGTERM").arg(afterTerm.elapsed()))
                              : "",
          answered, worst);
    VLO_VERIFY_ENDS(program);
    QVERIFY2(answered > 0, "the board was never seen during the exit");
    QVERIFY2(!terminated || afterTerm.isValid(), "the child was never asked to close");
    QVERIFY(m_program.childProcesses().isEmpty());

    // The child was asked to close, then got SIGTERM, and ended by SIGKILL (no exit of its own).
    const QStringList childSaw =
        fileText(childLog).split('\n').filter(QRegularExpression(QStringLiteral("^(close|term|exit)")));
    QCOMPARE(childSaw, (QStringList{"close ignored", "term ignored"}));
}

void tst_ClassroomCloseEndToEnd::windowManagerCloseWithAStubbornChild_data()
{
    QTest::addColumn<bool>("exitFirst");
    QTest::newRow("3 s into the exit") << true;
    QTest::newRow("alone") << false;
}

// A window manager closes the lesson (Alt+F4, a desktop that logs out) while the interaction
// program ignores both its close request and SIGTERM, 3 s after the exit question was answered
// or with no exit at all. The close takes the exit's steps: the board stays, answering pings and
// saying that the lesson is closing, until the child has ended; the child is asked once, gets
// SIGTERM once and is killed; the program ends within the sum of the child's bounds, and no
// process is left.
void tst_ClassroomCloseEndToEnd::windowManagerCloseWithAStubbornChild()
{
    QFETCH(bool, exitFirst);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString childLog = scratch.filePath(QStringLiteral("child.log"));
    QVERIFY(copyWithStandInChild({"ignoreclose", "ignoreterm"}, scratch, childLog));

    VloBoardLesson session(m_program, m_screen);
    const QString started = session.enter();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    VloStartedProgram& program = session.program();
    const xcb_window_t board = session.board().id.toUInt();
    VLO_TRY_VERIFY_RUNNING(program, fileText(childLog).contains(QStringLiteral("read vlo_cilf")));
    QCOMPARE(session.tips().size(), 0);
    // The cursor over the board while the lesson runs.
    const QPoint middle = session.board().geometry.center();
    const QStringList toMiddle{"mousemove", QString::number(middle.x()), QString::number(middle.y())};
    m_xdo.run(toMiddle);
    const QByteArray lessonCursor = cursorLook();
    if (lessonCursor.isEmpty())
        QSKIP("the X server does not show its cursor (no XFixes)");

    VloWindowPing windowManager;
    QElapsedTimer ending;
    if (exitFirst) {
        VloXdotool::Window question;
        const QString asked = session.openExitQuestion(question);
        QVERIFY2(asked.isEmpty(), qPrintable(asked));
        const QPoint ok = question.geometry.center() + VloLessonScreen::kQuestionOk;
        ending.start();
        const TipMapWatch tipMap(ending);
        m_xdo.run({"mousemove", QString::number(ok.x()), QString::number(ok.y()), "click", "1"});
        const qint64 clicked = ending.elapsed();
        VLO_TRY_VERIFY_RUNNING(program, tipMap.mappedAfter() >= 0);
        // A figure, not a bound: xdotool's own start is in it.
        qInfo("the closing tip was mapped %lld ms after the click's command began (the command took "
              "%lld ms)",
              tipMap.mappedAfter(), clicked);
    } else {
        ending.start();
        windowManager.requestClose(board);
    }

    using Host = VloInteractionProcessWidget;
    const qint64 childBounds = Host::kCloseWaitMs + Host::kTerminateWaitMs + Host::kKillWaitMs;
    qint64 tipAfter = -1;
    qint64 busyAfter = -1;
    qint64 worst = 0;
    int answered = 0;
    bool windowManagerAsked = !exitFirst;
    // Whether the child still ran when the board was first seen gone.
    bool childOutlivedTheBoard = false;
    while (program.state() != QProcess::NotRunning && ending.elapsed() < childBounds + VloWait::kSlackMs) {
        if (!windowManager.isViewable(board)) {
            childOutlivedTheBoard = !m_program.childProcesses().isEmpty();
            break;
        }
        if (tipAfter < 0 && !session.tips().isEmpty()) {
            tipAfter = ending.elapsed();
            m_screen.shot(QStringLiteral("closing_tip"));
        }
        if (busyAfter < 0) {
            // Back over the board, where the question was.
            m_xdo.run(toMiddle);
            if (cursorLook() != lessonCursor)
                busyAfter = ending.elapsed();
        }
        const qint64 answer = windowManager.ping(board, kPingAnswerMs);
        QVERIFY2(answer >= 0 || !windowManager.isViewable(board) || program.state() == QProcess::NotRunning,
                 qPrintable(QStringLiteral("the board did not answer for %1 ms, %2 ms into the close")
                                .arg(kPingAnswerMs)
                                .arg(ending.elapsed())));
        if (answer >= 0) {
            worst = qMax(worst, answer);
            ++answered;
        }
        if (!windowManagerAsked && ending.elapsed() >= 3000) {
            windowManagerAsked = true;
            windowManager.requestClose(board);
        }
        program.waitForFinished(50);
    }
    QVERIFY2(!childOutlivedTheBoard,
             qPrintable(QStringLiteral("the board went %1 ms into the close while the interaction "
                                       "program still ran")
                            .arg(ending.elapsed())));
    QVERIFY2(
        program.state() == QProcess::NotRunning ||
            program.waitForFinished(int(qMax<qint64>(1, childBounds + VloWait::kSlackMs - ending.elapsed()))),
        qPrintable(QStringLiteral("the program still runs %1 ms into the close").arg(ending.elapsed())));
    qInfo("the program ended %lld ms into the close (the child's bounds: %lld ms); the closing tip "
          "was seen %lld ms in, the busy cursor %lld ms in; the board answered %d pings, the slowest "
          "in %lld ms",
          ending.elapsed(), childBounds, tipAfter, busyAfter, answered, worst);
    VLO_VERIFY_ENDS(program);
    QVERIFY2(windowManagerAsked, "the window manager's close was never sent");
    QVERIFY2(answered > 0, "the board was never seen during the close");
    QVERIFY2(tipAfter >= 0, "no tip said that the lesson is closing");
    QVERIFY2(busyAfter >= 0, "the cursor over the board did not change during the close");
    QVERIFY(m_program.childProcesses().isEmpty());

    // Asked once, SIGTERM once, then killed (no exit of its own).
    const QStringList childSaw =
        fileText(childLog).split('\n').filter(QRegularExpression(QStringLiteral("^(close|term|exit)")));
    QCOMPARE(childSaw, (QStringList{"close ignored", "term ignored"}));
}

void tst_ClassroomCloseEndToEnd::classChoiceLeftWithAStubbornChild_data()
{
    QTest::addColumn<bool>("teacherLeaves");
    QTest::addColumn<QStringList>("childSees");
    QTest::addColumn<QString>("sigtermLine");
    // The program's last wait for the child, which the close request began, is under way when
    // the session ends.
    QTest::newRow("left by the teacher, SIGTERM during the wait for the child")
        << true << QStringList{"close ignored", "term ignored"}
        << "SIGTERM while the interaction program's end is awaited";
    QTest::newRow("SIGTERM during the class choice")
        << false << QStringList{"term ignored"} << "SIGTERM: the program ends as at exit";
}

// The class choice is left while the interaction program, started with the lesson window,
// ignores both its close request and SIGTERM: the program's end waits for it on the way out,
// when no event loop runs any more. A SIGTERM then, or before, still ends the program within the
// child's bound for SIGTERM: the child gets SIGTERM at once, is killed, and no process is left.
void tst_ClassroomCloseEndToEnd::classChoiceLeftWithAStubbornChild()
{
    QFETCH(bool, teacherLeaves);
    QFETCH(QStringList, childSees);
    QFETCH(QString, sigtermLine);
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString childLog = scratch.filePath(QStringLiteral("child.log"));
    QVERIFY(copyWithStandInChild({"ignoreclose", "ignoreterm"}, scratch, childLog));

    VloStartedProgram program;
    m_program.start(program);
    const VloXdotool::Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), qPrintable(VloProgramCheck::ended(program)));
    VLO_TRY_VERIFY_RUNNING(program, !m_program.childProcesses().isEmpty());
    const qint64 pid = m_program.programPid();
    QVERIFY(pid > 0);
    // Leaving the class choice ends the program with 255.
    program.expectExitCode(255);
    if (teacherLeaves) {
        VloWindowPing windowManager;
        windowManager.requestClose(choice.id.toUInt());
        VLO_TRY_VERIFY_RUNNING(program, fileText(childLog).contains(QStringLiteral("close ignored")));
    }
    QElapsedTimer afterTerm;
    afterTerm.start();
    QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
    const bool ended =
        program.waitForFinished(VloInteractionProcessWidget::kTerminateWaitMs + VloWait::kSlackMs);
    qInfo("the program ended %lld ms after SIGTERM", afterTerm.elapsed());
    QVERIFY2(
        ended,
        qPrintable(QStringLiteral("the program still runs %1 ms after SIGTERM").arg(afterTerm.elapsed())));
    VLO_VERIFY_ENDS(program);
    QVERIFY(m_program.childProcesses().isEmpty());

    QCOMPARE(m_program.logLines().filter(QStringLiteral("SIGTERM")).size(), 1);
    QCOMPARE(m_program.logLines().filter(sigtermLine).size(), 1);
    const QStringList childSaw =
        fileText(childLog).split('\n').filter(QRegularExpression(QStringLiteral("^(close|term|exit)")));
    QCOMPARE(childSaw, childSees);
}

QTEST_MAIN(tst_ClassroomCloseEndToEnd)
#include "tst_ClassroomCloseEndToEnd.moc"
