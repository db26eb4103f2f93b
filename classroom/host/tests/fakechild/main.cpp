// A stand-in for the interaction program, started by the host's tests under the name
// "Interaction". It checks the launch token, shows a window titled "Interaction" (unless told
// not to), logs every read of its standard input and plays a script:
//
//   write TEXT      one write of TEXT to standard output, no line end
//   sleep MS        pause
//   wait TEXT       until the commands read so far (after the last wait) hold TEXT
//   panel WIDTH     size and place itself as a screen-edge panel, as the real window does
//   show            show the window now (with "showafter" for a window that comes on cue)
//   voteblock N     publish a vote block whose byte i is (N + i) % 256
//   crash           abort
//   exit CODE       end normally
// and the options (anywhere in the script): nowindow, nostdin (close standard input at once and
// log "stdin closed"), ignoreclose, ignoreterm, slowclose MS (a close takes MS before the
// program ends), showafter MS (the window appears MS after the start, like a slow child's),
// stopatstart (logs "stopped" and stops itself with SIGSTOP before it connects to the X server;
// a SIGCONT lets it go on).
// The log notes the program's pid ("pid N") and the window's every size ("size WxH").
//
// Environment: VLO_FAKE_SCRIPT (script file), VLO_FAKE_LOG (log file), VLO_FAKE_TOKEN (token to
// expect instead of the shipped default), VLO_EMBED_TRACE (log lines go to standard error too,
// so that they interleave with the host's embedding trace).
#include "VloInteractionKeys.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QPainter>
#include <QScreen>
#include <QSharedMemory>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

int g_logFd = -1;

// One line per call, written with a single write so that the signal handlers may log too.
void logLine(const QByteArray& line)
{
    if (g_logFd < 0)
        return;
    const QByteArray text = line + '\n';
    if (::write(g_logFd, text.constData(), size_t(text.size())) < 0)
        return;
    static const bool trace = !qEnvironmentVariableIsEmpty("VLO_EMBED_TRACE");
    if (trace && ::write(STDERR_FILENO, ("child " + text).constData(), size_t(text.size() + 6)) < 0)
        return;
}

// SIGTERM ends the program through its event loop, so that a published vote block is removed.
int g_termPipe[2] = {-1, -1};

void onTerm(int)
{
    if (::write(g_termPipe[1], "t", 1) < 0)
        _exit(3);
}

void onTermIgnored(int)
{
    static const char line[] = "term ignored\n";
    if (g_logFd >= 0 && ::write(g_logFd, line, sizeof line - 1) < 0)
        return;
}

class Window : public QWidget
{
public:
    bool ignoreClose = false;
    int slowCloseMs = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x2e, 0x7d, 0x32));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("Sans"), 14));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("student panel %1").arg(width()));
    }
    void resizeEvent(QResizeEvent*) override
    {
        logLine("size " + QByteArray::number(width()) + "x" + QByteArray::number(height()));
    }
    void closeEvent(QCloseEvent* event) override
    {
        if (ignoreClose) {
            logLine("close ignored");
            event->ignore();
            return;
        }
        logLine("close");
        if (slowCloseMs > 0) {
            // Like a child still writing handwriting files when asked to close.
            QThread::msleep(ulong(slowCloseMs));
            logLine("saved");
        }
        event->accept();
    }
};

class Player : public QObject
{
public:
    Player(QStringList steps, Window* window) : m_steps(std::move(steps)), m_window(window) {}

    void received(const QByteArray& bytes)
    {
        m_input += QString::fromUtf8(bytes);
        if (!m_waitFor.isEmpty())
            next();
    }

    void next()
    {
        if (!m_waitFor.isEmpty()) {
            const int at = m_input.indexOf(m_waitFor, m_cursor);
            if (at < 0)
                return;
            m_cursor = at + m_waitFor.size();
            m_waitFor.clear();
        }
        while (!m_steps.isEmpty()) {
            const QString step = m_steps.takeFirst();
            const QString word = step.section(QLatin1Char(' '), 0, 0);
            const QString rest = step.section(QLatin1Char(' '), 1);
            if (word == QLatin1String("write")) {
                const QByteArray bytes = rest.toUtf8();
                if (::write(STDOUT_FILENO, bytes.constData(), size_t(bytes.size())) != bytes.size())
                    logLine("write failed");
            } else if (word == QLatin1String("sleep")) {
                QTimer::singleShot(rest.toInt(), this, [this] { next(); });
                return;
            } else if (word == QLatin1String("wait")) {
                m_waitFor = rest;
                next();
                return;
            } else if (word == QLatin1String("show")) {
                if (m_window)
                    m_window->show();
            } else if (word == QLatin1String("panel")) {
                setPanelWidth(rest.toInt());
            } else if (word == QLatin1String("voteblock")) {
                publishVoteBlock(rest.toInt());
            } else if (word == QLatin1String("crash")) {
                logLine("crash");
                std::abort();
            } else if (word == QLatin1String("exit")) {
                logLine("exit");
                std::exit(rest.toInt());
            }
        }
    }

private:
    void setPanelWidth(int width)
    {
        if (!m_window)
            return;
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_window->setFixedSize(width, screen.height() - 70);
        m_window->move(screen.width() - width, 0);
        m_window->show();
        logLine("panel " + QByteArray::number(width));
        const QRect asked = m_window->windowHandle() ? m_window->windowHandle()->geometry() : QRect();
        logLine(QStringLiteral("window %1,%2 %3x%4")
                    .arg(asked.x())
                    .arg(asked.y())
                    .arg(asked.width())
                    .arg(asked.height())
                    .toUtf8());
    }

    void publishVoteBlock(int seed)
    {
        const int size = VloInteractionKeys::kVoteBlockSize;
        m_vote.setKey(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
        if (!m_vote.isAttached() && !m_vote.create(size) && !m_vote.attach()) {
            logLine("voteblock failed");
            return;
        }
        m_vote.lock();
        auto* data = static_cast<unsigned char*>(m_vote.data());
        for (int i = 0; i < size; ++i)
            data[i] = static_cast<unsigned char>((seed + i) % 256);
        m_vote.unlock();
        logLine("voteblock " + QByteArray::number(seed));
    }

    QStringList m_steps;
    Window* m_window;
    QString m_input;
    int m_cursor = 0;
    QString m_waitFor;
    QSharedMemory m_vote;
};

} // namespace

int main(int argc, char** argv)
{
    g_logFd = ::open(qgetenv("VLO_FAKE_LOG").constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    // A deliberate crash leaves no core file behind.
    const struct rlimit noCore = {0, 0};
    setrlimit(RLIMIT_CORE, &noCore);

    QByteArray token = qgetenv("VLO_FAKE_TOKEN");
    if (token.isEmpty())
        token = VloInteractionKeys::kLaunchTokenDefault;
    if (argc < 2 || token != argv[1]) {
        logLine("token rejected");
        return 0;
    }

    QFile scriptFile(QString::fromLocal8Bit(qgetenv("VLO_FAKE_SCRIPT")));
    QStringList steps;
    if (scriptFile.open(QIODevice::ReadOnly))
        steps = QString::fromUtf8(scriptFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QStringList script;
    bool showWindow = true;
    bool readStdin = true;
    bool ignoreClose = false;
    bool ignoreTerm = false;
    int slowCloseMs = 0;
    int showAfterMs = 0;
    bool stopAtStart = false;
    for (const QString& step : steps) {
        if (step == QLatin1String("nowindow"))
            showWindow = false;
        else if (step == QLatin1String("nostdin"))
            readStdin = false;
        else if (step == QLatin1String("ignoreclose"))
            ignoreClose = true;
        else if (step == QLatin1String("ignoreterm"))
            ignoreTerm = true;
        else if (step.startsWith(QLatin1String("slowclose ")))
            slowCloseMs = step.section(QLatin1Char(' '), 1).toInt();
        else if (step.startsWith(QLatin1String("showafter ")))
            showAfterMs = step.section(QLatin1Char(' '), 1).toInt();
        else if (step == QLatin1String("stopatstart"))
            stopAtStart = true;
        else
            script << step;
    }
    if (::pipe2(g_termPipe, O_CLOEXEC) != 0)
        return 2;
    std::signal(SIGTERM, ignoreTerm ? onTermIgnored : onTerm);
    // Logged once the handlers are in place: a test may end the child as soon as it reads this.
    logLine("start args " + QByteArray::number(argc - 1));
    logLine("pid " + QByteArray::number(qint64(::getpid())));
    if (stopAtStart) {
        // Like a child stopped by the system before it made its window.
        logLine("stopped");
        ::raise(SIGSTOP);
        logLine("continued");
    }

    QApplication app(argc, argv);
    QSocketNotifier termNotifier(g_termPipe[0], QSocketNotifier::Read);
    QObject::connect(&termNotifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        if (::read(g_termPipe[0], &byte, 1) == 1)
            logLine("term");
        app.quit();
    });
    Window window;
    window.ignoreClose = ignoreClose;
    window.slowCloseMs = slowCloseMs;
    if (showWindow) {
        window.setWindowTitle(QString::fromLatin1(VloInteractionKeys::kChildWindowTitle));
        window.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint);
        window.resize(100, 100);
        window.move(-400, -1000);
        if (showAfterMs > 0)
            QTimer::singleShot(showAfterMs, &window, [&window] { window.show(); });
        else
            window.show();
    }
    Player player(script, showWindow ? &window : nullptr);

    if (readStdin) {
        // Reads as the real child does: up to 4096 bytes a time, each read one text.
        std::thread([&player] {
            char buffer[4096];
            for (;;) {
                const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
                if (n <= 0)
                    break;
                const QByteArray bytes(buffer, int(n));
                logLine("read " + bytes.toPercentEncoding());
                QMetaObject::invokeMethod(
                    &player, [&player, bytes] { player.received(bytes); }, Qt::QueuedConnection);
            }
            // The parent is gone: a stand-in never outlives its test.
            logLine("eof");
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
        }).detach();
    } else {
        ::close(STDIN_FILENO);
        // From here on every write of the parent fails.
        logLine("stdin closed");
    }
    // A safety net for tests that stop half-way.
    QTimer::singleShot(60000, &app, [] {
        logLine("lifetime over");
        std::exit(4);
    });
    QTimer::singleShot(0, &player, [&player] { player.next(); });
    app.setQuitOnLastWindowClosed(showWindow);
    const int code = app.exec();
    logLine("exit");
    return code;
}
