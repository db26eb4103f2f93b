#include "VloLessonScreen.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QtTest>

#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>

// The classroom program's end while another program holds the write lock of its "storage.dat",
// on the test's X server: the teacher draws, the lock is taken, the teacher draws on and leaves.
// The board keeps answering while the program waits for its trail-save thread, the program ends
// within its bound while the lock is still held, its log says what is left, and the trails
// stored before the lock are still whole in the file for the next start to empty.
class tst_ClassroomCloseEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exitWhileStorageIsLocked_data();
    void exitWhileStorageIsLocked();

private:
    // The process of the copied program (not the namespace's launcher), or 0.
    qint64 programPid() const;
    QStringList logLines() const;
    void drawStroke(const QPoint& from) const;

    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("close_")};
};

namespace {

// Bound of the program's end after the teacher's OK: the close's 10 s for the trail-save thread,
// the services' stop and the process's end, with room for a busy machine, yet far below the
// engine's 60 s of patience with a lock and far below how long the lock is held.
constexpr int kEndBoundMs = 45000;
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
        if (!m_shell.waitForStarted(10000))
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

// Asks a window whether its program answers, as a window manager does before it calls a window
// "not responding": a _NET_WM_PING message, which the program's GUI thread sends back to the root
// window. Uses a connection of its own to the test's X server.
class WindowPing
{
public:
    WindowPing() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        // Qt sends its answer to the clients that watch the root window's structure.
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        m_protocols = atom("WM_PROTOCOLS");
        m_ping = atom("_NET_WM_PING");
    }
    ~WindowPing() { xcb_disconnect(m_connection); }

    bool isValid() const { return m_ping != XCB_ATOM_NONE; }

    bool isViewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        free(reply);
        return viewable;
    }

    // True when the window's program answered within `timeoutMs`.
    bool ping(xcb_window_t window, int timeoutMs)
    {
        xcb_client_message_event_t message = {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = m_protocols;
        message.data.data32[0] = m_ping;
        message.data.data32[1] = ++m_serial;
        message.data.data32[2] = window;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(m_connection);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < timeoutMs) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool answer = (event->response_type & ~0x80) == XCB_CLIENT_MESSAGE &&
                                    isAnswer(*reinterpret_cast<xcb_client_message_event_t*>(event));
                free(event);
                if (answer)
                    return true;
            }
            pollfd readable{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&readable, 1, 20);
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    }
    bool isAnswer(const xcb_client_message_event_t& message) const
    {
        return message.window == m_root && message.type == m_protocols && message.data.data32[0] == m_ping &&
               message.data.data32[1] == m_serial;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_protocols = XCB_ATOM_NONE;
    xcb_atom_t m_ping = XCB_ATOM_NONE;
    uint32_t m_serial = 0;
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
    QVERIFY(WindowPing().isValid());
}

qint64 tst_ClassroomCloseEndToEnd::programPid() const
{
    const QString program =
        QFileInfo(m_program.filePath(QStringLiteral("Vellopen_Class"))).canonicalFilePath();
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList({"[0-9]*"}, QDir::Dirs)) {
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() == program)
            return pid.toLongLong();
    }
    return 0;
}

QStringList tst_ClassroomCloseEndToEnd::logLines() const
{
    QFile log(m_program.filePath(QStringLiteral("logs/vellopen.log")));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
}

void tst_ClassroomCloseEndToEnd::drawStroke(const QPoint& from) const
{
    QStringList hand{"mousemove", QString::number(from.x()), QString::number(from.y()), "mousedown", "1"};
    for (int step = 1; step <= 10; ++step)
        hand << "mousemove" << QString::number(from.x() + step * 30) << QString::number(from.y() + step * 5);
    hand << "mouseup"
         << "1";
    m_xdo.run(hand, VloWait::kChildWaitMs);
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
    QVERIFY(m_program.copy(QByteArray()));
    QProcess program;
    m_program.start(program);
    auto endProgram = qScopeGuard([&program] {
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(15000);
        }
    });
    const VloXdotool::Window choice = m_program.waitForClassChoice();
    QVERIFY2(!choice.id.isEmpty(), "the class choice did not show");
    VloXdotool::Window board = m_program.enterLesson(choice);
    // A click into the class choice can be lost on a busy machine: once more while it still shows.
    if (board.id.isEmpty() && !m_program.waitForClassChoice(1000).id.isEmpty())
        board = m_program.enterLesson(choice);
    QVERIFY2(!board.id.isEmpty(), "the board did not show full screen");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QVERIFY2(m_screen.waitForColour(screen.center(), VloLessonScreen::board(), true, VloWait::kWaitMs),
             "the board is not shown");

    // Two strokes are stored; then another program takes the lock, and two more strokes stay
    // with the trail-save thread, which waits for the lock.
    drawStroke(QPoint(screen.left() + 200, screen.top() + 200));
    drawStroke(QPoint(screen.left() + 200, screen.top() + 300));
    const QString count = QStringLiteral("select count(*) from T_VLO_TRAILS;");
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_program.storage(count), QStringList{"2"}, VloWait::kWaitMs);
    StorageLock storageLock(m_program.filePath(QStringLiteral("storage.dat")));
    QVERIFY2(storageLock.lock(), storageLock.output().constData());
    drawStroke(QPoint(screen.left() + 200, screen.top() + 400));
    drawStroke(QPoint(screen.left() + 200, screen.top() + 500));
    m_screen.shot(QStringLiteral("locked"));
    // The board answers while the lesson runs.
    WindowPing ping;
    const xcb_window_t boardWindow = board.id.toUInt();
    QVERIFY2(ping.ping(boardWindow, kPingAnswerMs), "the board does not answer pings during the lesson");

    // Exit through the question.
    const VloLessonScreen lesson(screen);
    m_xdo.click(lesson.exitButton());
    const VloXdotool::Window question =
        m_xdo.waitForWindow({"--class", "Vellopen_Class"}, VloLessonScreen::kQuestion, 10000);
    QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
    QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, 10000), "the exit question was not drawn");
    const qint64 pid = programPid();
    QVERIFY(pid > 0);
    QElapsedTimer ending;
    ending.start();
    m_xdo.click(question.geometry.center() + VloLessonScreen::kQuestionOk);
    // The interaction program is ended first; then the lesson window waits for the trail-save
    // thread, and nothing else answers the board's pings after the child has gone.
    VLO_TRY_VERIFY2_WITH_TIMEOUT(m_program.childProcesses().isEmpty(), "the interaction program did not end",
                                 VloWait::kChildWaitMs);

    // While the board is still shown, it answers every ping; the program ends while the lock is
    // still held. A SIGTERM (the session ends) comes once the waiting board has answered.
    int answered = 0;
    while (program.state() != QProcess::NotRunning && ending.elapsed() < kEndBoundMs) {
        if (ping.isViewable(boardWindow)) {
            const bool answer = ping.ping(boardWindow, kPingAnswerMs);
            QVERIFY2(answer || !ping.isViewable(boardWindow) || program.state() == QProcess::NotRunning,
                     qPrintable(QStringLiteral("the board did not answer for %1 ms, %2 ms into the close")
                                    .arg(kPingAnswerMs)
                                    .arg(ending.elapsed())));
            if (answer && ++answered == 1 && terminated)
                QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        }
        program.waitForFinished(100);
    }
    const qint64 ended = ending.elapsed();
    QVERIFY2(program.state() == QProcess::NotRunning,
             qPrintable(QStringLiteral("the program still runs %1 ms after the exit").arg(ended)));
    qInfo("the program ended %lld ms after the exit; the board answered %d pings meanwhile", ended, answered);
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(answered > 0, "the board was never seen waiting");

    // One line says what the close left, and why.
    const QStringList lines = logLines();
    const QRegularExpression left(
        terminated ? QStringLiteral("lesson: the program ends \\d+ ms into the wait for the "
                                    "trail-save thread; its 2 trail records and the stored "
                                    "trails are left for the next start to empty$")
                   : QStringLiteral("lesson: the trail-save thread did not finish within 10000 "
                                    "ms; its 2 trail records and the stored trails are left "
                                    "for the next start to empty$"));
    const QStringList closeLines = lines.filter(QRegularExpression(QStringLiteral("lesson: .*trail")));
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
    QProcess next;
    m_program.start(next);
    auto endNext = qScopeGuard([&next] {
        next.kill();
        next.waitForFinished(15000);
    });
    QVERIFY2(!m_program.waitForClassChoice().id.isEmpty(), "the class choice did not show");
    QCOMPARE(m_program.storage(count), QStringList{"0"});
}

QTEST_MAIN(tst_ClassroomCloseEndToEnd)
#include "tst_ClassroomCloseEndToEnd.moc"
