#pragma once

#include "VloInteractionKeys.h"
#include "VloProcStat.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloXdotool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

// The classroom program as a teacher starts it, on the test's X server: a copy of the built
// program folder, started in a process namespace of its own where the system allows one (so its
// scan for leftover interaction programs sees only its own), driven with xdotool.
class SuiteProgram
{
public:
    using Window = VloXdotool::Window;

    // Fixed sizes of the class choice (20 pixels less each way without a compositing manager)
    // and its controls, from its centre.
    static constexpr QSize kClassChoice{520, 348};
    static constexpr QPoint kSubjectBox{-43, 122};
    static constexpr QPoint kGoClass{190, 122};
    static constexpr QPoint kExitChoice{98, 122};
    // The kit's message box and its only button (OK), from its centre.
    static constexpr QSize kMessageBox{400, 160};
    static constexpr QPoint kMessageOk{138, 48};

    SuiteProgram()
    {
        m_bin = qEnvironmentVariable("VLO_APP_BIN");
        m_ownNamespace =
            QProcess::execute(QStringLiteral("unshare"), {"--pid", "--fork", "--mount-proc", "true"}) == 0;
    }

    bool canRun() const { return m_xdo.available() && QFile::exists(m_bin + "/Vellopen_Class"); }
    bool ownNamespace() const { return m_ownNamespace; }
    QString folder() const { return m_folder ? m_folder->path() : QString(); }

    bool copy()
    {
        m_folder.reset(new QTemporaryDir);
        return m_folder->isValid() && VloProgramCopy::copyProgramFolder(m_bin, m_folder->path());
    }

    // Starts the copy; `prefix` runs before it inside the namespace (a shell command line).
    void start(QProcess& process, const QString& prefix = QString())
    {
        const QString program = m_folder->filePath("Vellopen_Class");
        process.setWorkingDirectory(QDir::rootPath());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList command;
        if (m_ownNamespace)
            command << "unshare"
                    << "--pid"
                    << "--fork"
                    << "--kill-child"
                    << "--mount-proc";
        command << "sh"
                << "-c" << prefix + QStringLiteral("exec \"$0\"") << program;
        process.start(command.takeFirst(), command);
        QVERIFY(process.waitForStarted());
    }

    // Starts the copy with its folder read-only: a read-only bind mount in a mount namespace of
    // its own for root (whom permission bits do not stop), else the folder's write bits taken.
    void startReadOnly(QProcess& process)
    {
        const QString folder = m_folder->path();
        const QString program = m_folder->filePath("Vellopen_Class");
        process.setWorkingDirectory(QDir::rootPath());
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        if (::geteuid() == 0) {
            process.start("unshare",
                          {"--mount", "--pid", "--fork", "--kill-child", "--mount-proc", "sh", "-c",
                           "mount --bind \"$1\" \"$1\" && mount -o remount,bind,ro \"$1\" && exec \"$0\"",
                           program, folder});
        } else {
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
            process.start(program, QStringList());
        }
        QVERIFY(process.waitForStarted());
    }

    // Starts the copy with a leftover interaction program beside it (the copy's own, started
    // with its launch token, as an earlier run leaves it); false when no namespace keeps the
    // program's scan away from other interaction programs, and then none is started.
    bool startWithLeftover(QProcess& process)
    {
        if (!m_ownNamespace) {
            start(process);
            return false;
        }
        const QString pidFile = m_folder->filePath("leftover.pid");
        // The program starts once the leftover runs its file (at most 20 s later), so that its
        // scan finds it.
        start(process, QStringLiteral("\"$(dirname \"$0\")/Interaction\" %1 </dev/null >/dev/null & "
                                      "echo $! >'%2'; n=0; while [ \"$(readlink /proc/$!/exe)\" != "
                                      "\"$(dirname \"$0\")/Interaction\" ] && [ $n -lt 400 ]; do "
                                      "sleep 0.05; n=$((n + 1)); done; ")
                           .arg(QLatin1String(VloInteractionKeys::kLaunchTokenDefault), pidFile));
        QElapsedTimer waited;
        waited.start();
        while (!leftoverRuns() && waited.elapsed() < VloWait::kWaitMs) {
            QTest::qWait(50);
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly))
                m_leftoverPid = file.readAll().trimmed();
        }
        return true;
    }

    // Whether the leftover still runs the copy's interaction program (a killed one stays a
    // zombie until its parent reaps it).
    bool leftoverRuns() const
    {
        if (m_leftoverPid.isEmpty() ||
            QFileInfo("/proc/" + m_leftoverPid + "/exe").symLinkTarget() != m_folder->filePath("Interaction"))
            return false;
        const QByteArray state =
            VloProcStat::fields(VloProcStat::path(m_leftoverPid.toLongLong(), "stat")).value(0);
        return !state.isEmpty() && state != "Z";
    }

    // The pid of the running program of this copy, 0 when none.
    qint64 programPid() const
    {
        const QString program = m_folder->filePath("Vellopen_Class");
        for (const QString& pid : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            if (QFileInfo("/proc/" + pid + "/exe").symLinkTarget() == program)
                return pid.toLongLong();
        }
        return 0;
    }

    QString xdotool(const QStringList& arguments, int timeoutMs = VloWait::kChildWaitMs)
    {
        return m_xdo.run(arguments, timeoutMs);
    }

    QList<Window> windows() { return m_xdo.windows({"--class", "Vellopen_Class"}); }

    Window waitForWindow(const QSize& size, int timeoutMs = VloWait::kChildWaitMs)
    {
        return m_xdo.waitForWindow({"--class", "Vellopen_Class"}, size, timeoutMs);
    }

    void click(const QPoint& at) { m_xdo.click(at); }

    // Chooses the class and a subject; true when the board shows full screen, drawn.
    bool enterLesson()
    {
        const Window choice = waitForWindow(kClassChoice);
        if (choice.id.isEmpty() || !VloScreenShots::waitUntilSettled(choice.geometry, VloWait::kChildWaitMs))
            return false;
        click(choice.geometry.center() + kSubjectBox);
        xdotool({"type", "--delay", "20", "Maths"});
        click(choice.geometry.center() + kGoClass);
        const Window board = waitForWindow(QGuiApplication::primaryScreen()->geometry().size());
        return !board.id.isEmpty() && VloScreenShots::waitUntilSettled(board.geometry, VloWait::kChildWaitMs);
    }

    void leaveClassChoice(const Window& choice) { click(choice.geometry.center() + kExitChoice); }

    // Strokes across the board, one after the other, drawn by xdotool in the background; `first`
    // places them after as many others.
    void drawStrokes(QProcess& hand, int strokes, int first = 0)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QStringList arguments;
        for (int s = first; s < first + strokes; ++s) {
            const QPoint from = screen.topLeft() + QPoint(200 + (s % 8) * 150, 150 + (s / 8) * 120);
            arguments << "mousemove" << QString::number(from.x()) << QString::number(from.y()) << "mousedown"
                      << "1";
            for (int step = 1; step <= 12; ++step)
                arguments << "mousemove" << QString::number(from.x() + step * 10)
                          << QString::number(from.y() + (step % 4) * 15) << "sleep"
                          << "0.02";
            arguments << "mouseup"
                      << "1"
                      << "sleep"
                      << "0.05";
        }
        hand.start(m_xdo.program(), arguments);
        hand.waitForStarted();
    }

    // The sqlcipher shell's output lines for SQL run on the copy's storage.dat with its key.
    QStringList sqlcipher(const QString& sql)
    {
        return VloProgramCopy::sqlcipher(m_folder->filePath("storage.dat"), QStringLiteral("fimbrask"), sql);
    }

    void screenshot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
        if (!folder.isEmpty())
            QGuiApplication::primaryScreen()->grabWindow(0).save(folder + "/" + name + ".png");
    }

private:
    QString m_bin;
    VloXdotool m_xdo;
    QString m_leftoverPid;
    bool m_ownNamespace = false;
    QScopedPointer<QTemporaryDir> m_folder;
};
