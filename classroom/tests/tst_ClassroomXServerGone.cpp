#include "VloBoardLesson.h"
#include "VloProgramCopy.h"
#include "VloScreenShots.h"
#include "VloStartedProgram.h"
#include "VloWait.h"
#include "VloXServerLoss.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QtTest>

#include <signal.h>
#include <unistd.h>

// The X server goes away under a lesson, as when the machine shuts down or the session logs out:
// every program on the display loses its connection (Qt's xcb plugin then calls exit(1)), and
// SIGTERM comes at the same moment or not at all. Strokes are stored first. No run ends by a
// signal, "storage.dat" stays whole, and the stored strokes are there: all of them when no close
// ran, and all or none (the close empties the table in one step) when SIGTERM began the close.
class tst_ClassroomXServerGone : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverGoesDuringTheLesson_data();
    void serverGoesDuringTheLesson();

private:
    VloProgramCopy m_program;
    const VloXdotool& m_xdo = m_program.xdotool();
    VloScreenShots m_screen{VLO_SCREENSHOT_DIR, QStringLiteral("xgone_")};
};

namespace {

constexpr int kStrokes = 3;

} // namespace

void tst_ClassroomXServerGone::initTestCase()
{
    if (!m_xdo.available())
        QSKIP("xdotool is not installed");
    QVERIFY(m_program.canRun());
    QVERIFY(m_program.copy(QByteArray()));
}

void tst_ClassroomXServerGone::serverGoesDuringTheLesson_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::addColumn<int>("runs");
    QTest::newRow("with SIGTERM at once") << true << 20;
    QTest::newRow("alone") << false << 5;
}

void tst_ClassroomXServerGone::serverGoesDuringTheLesson()
{
    QFETCH(bool, terminated);
    QFETCH(int, runs);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QString count = QStringLiteral("select count(*) from T_VLO_TRAILS;");
    QStringList ends;
    for (int run = 1; run <= runs; ++run) {
        VloBoardLesson session(m_program, m_screen);
        const QString started = session.enter();
        QVERIFY2(started.isEmpty(), qPrintable(QStringLiteral("run %1: %2").arg(run).arg(started)));
        VloStartedProgram& program = session.program();
        // The start emptied the table; the strokes are stored while the lesson runs.
        for (int stroke = 0; stroke < kStrokes; ++stroke)
            session.drawStroke(QPoint(screen.left() + 200, screen.top() + 200 + stroke * 100));
        VLO_TRY_COMPARE_WITH_TIMEOUT(m_program.storage(count), QStringList{QString::number(kStrokes)},
                                     VloWait::kWaitMs);
        VLO_TRY_VERIFY_RUNNING(program, !m_program.childProcesses().isEmpty());
        const qint64 pid = m_program.programPid();
        QVERIFY(pid > 0);

        // Whatever code the program ends with, it ends by itself.
        program.expectAnyExitCode();
        if (terminated)
            QCOMPARE(::kill(pid_t(pid), SIGTERM), 0);
        QVERIFY2(VloXServerLoss::dropOtherClients() >= 2, "the programs' connections were not found");
        VLO_VERIFY_ENDS(program);
        ends << QString::number(program.exitCode());
        VLO_TRY_VERIFY2_WITH_TIMEOUT(m_program.childProcesses().isEmpty(),
                                     "the interaction program still runs", VloWait::kChildWaitMs);

        // The file is whole, and holds the strokes (or none, once the close has emptied the table).
        QCOMPARE(m_program.storage(QStringLiteral("PRAGMA cipher_integrity_check;")), QStringList());
        QCOMPARE(m_program.storage(QStringLiteral("PRAGMA integrity_check;")), QStringList{"ok"});
        const QStringList trails = m_program.storage(QStringLiteral("select Trail_Data from T_VLO_TRAILS;"));
        QVERIFY2(trails.size() == kStrokes || (terminated && trails.isEmpty()),
                 qPrintable(QStringLiteral("run %1: %2 strokes stored").arg(run).arg(trails.size())));
        for (const QString& trail : trails)
            QVERIFY2(QJsonDocument::fromJson(trail.toUtf8()).object().contains(QStringLiteral("Trace")),
                     qPrintable(trail));
    }
    qInfo("%d runs ended with the codes %s", runs, qPrintable(ends.join(' ')));
}

QTEST_MAIN(tst_ClassroomXServerGone)
#include "tst_ClassroomXServerGone.moc"
