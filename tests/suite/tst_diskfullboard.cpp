#include "SmallDisk.h"
#include "SuiteProgram.h"
#include "VloProgramCheck.h"
#include "VloTrailFailureTip.h"
#include "VloWait.h"
#include "VloWindowPing.h"

#include <QtTest>

// The classroom program's folder on a small disk that fills up while the teacher draws: the
// program runs on, each stroke it cannot store leaves an error line in its log, the board shows
// one red tip for the strokes it could not store, the strokes stored before stay, "storage.dat"
// stays sound and takes strokes again once there is room, and the lesson ends normally.
namespace {

// Why this process has no mount namespace of its own; empty when it has one.
QString s_noPrivateMounts;

const QSize kQuestion(400, 160);
const QPoint kQuestionOk(65, 48);

QImage grabScreen()
{
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

// The red texts of the tips at the bottom centre of the board, one box per tip, lowest first.
// The strokes are white; the side bars and the tool bar lie outside the part looked at.
QList<QRect> redTips(const QImage& screen)
{
    const QRect part(screen.width() / 4, screen.height() / 2, screen.width() / 2, screen.height() / 2 - 80);
    QList<QRect> tips;
    int lastRow = -1;
    for (int y = part.bottom(); y >= part.top(); --y) {
        const auto* line = reinterpret_cast<const QRgb*>(screen.constScanLine(y));
        for (int x = part.left(); x <= part.right(); ++x) {
            const QRgb p = line[x];
            if (qRed(p) < 170 || qGreen(p) > 70 || qBlue(p) > 70)
                continue;
            // Rows of one text lie close together; tips are 80 pixels apart.
            if (lastRow < 0 || lastRow - y > 12)
                tips << QRect(x, y, 1, 1);
            tips.last() |= QRect(x, y, 1, 1);
            lastRow = y;
        }
    }
    return tips;
}

} // namespace

class TestDiskFullBoard : public QObject
{
    Q_OBJECT

    SuiteProgram m_program;
    QTemporaryDir m_outside;
    int m_drawn = 0;
    QString m_errors;

    // Strokes drawn one after the other, after those drawn before; returns once the hand is done.
    void draw(int strokes)
    {
        VloStartedProgram hand;
        m_program.drawStrokes(hand, strokes, m_drawn);
        m_drawn += strokes;
        VLO_VERIFY_ENDS(hand);
    }

    // The log's lines for strokes the full disk did not take: in its file, or on standard error
    // where the file could not take them.
    int lostLines() const
    {
        QString log;
        for (const QString& name : {m_program.folder() + QStringLiteral("/logs/vellopen.log"), m_errors}) {
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                log += QString::fromUtf8(file.readAll());
        }
        return log.count(QRegularExpression(
            QStringLiteral("\\[ERROR\\] trail not stored in storage.dat .*database or disk is full")));
    }

    int storedTrails()
    {
        return m_program.sqlcipher(QStringLiteral("select count(*) from T_VLO_TRAILS;")).value(0).toInt();
    }

private slots:
    void initTestCase()
    {
        if (!s_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private mounts for the small disk: ") + s_noPrivateMounts));
        if (!m_program.canRun())
            QSKIP("xdotool is not installed");
        QVERIFY(m_outside.isValid());
    }

    void boardStrokesWhenTheDiskFills()
    {
        qint64 programs = 0;
        QDirIterator it(qEnvironmentVariable("VLO_APP_BIN"), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            programs += QFileInfo(it.next()).size();
        SmallDisk disk(programs + 16 * 1024 * 1024);
        QVERIFY(disk.isMounted());
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        const bool copied = m_program.copy();
        qputenv("TMPDIR", tmp);
        QVERIFY(copied);
        // The documented log: a file in the program's folder, on the disk that fills.
        QFile properties(m_program.folder() + QStringLiteral("/log4qt.properties"));
        QVERIFY(properties.open(QIODevice::WriteOnly));
        properties.write("log4j.rootLogger=INFO, file\nlog4j.appender.file.File=logs/vellopen.log\n");
        properties.close();
        m_errors = m_outside.filePath(QStringLiteral("stderr.txt"));

        VloStartedProgram program;
        m_program.start(program, QStringLiteral("exec 2>'%1'; ").arg(m_errors));
        QVERIFY(m_program.enterLesson());
        draw(6);
        VLO_TRY_VERIFY(storedTrails() >= 6);
        const int before = storedTrails();

        // The first stroke drawn on the full disk brings one red tip onto the board, its text
        // on the tip's dark background (black without a compositing manager).
        QVERIFY(disk.fill(0));
        // Started before the stroke, so never behind the program's own clock for the tip.
        QElapsedTimer sinceFirstStroke;
        sinceFirstStroke.start();
        draw(1);
        QList<QRect> tips;
        QVERIFY2(QTest::qWaitFor([&tips] { return !(tips = redTips(grabScreen())).isEmpty(); },
                                 VloWait::kChildWaitMs),
                 "no red tip on the board");
        m_program.screenshot(QStringLiteral("disk-full-board"));
        QCOMPARE(tips.size(), 1);
        const QImage shot = grabScreen();
        const QColor pill = shot.pixelColor(tips[0].left() - 12, tips[0].center().y());
        QVERIFY2(pill.red() < 20 && pill.green() < 20 && pill.blue() < 20, qPrintable(pill.name()));

        // Each stroke drawn on the full disk leaves its line, and none of them is stored. Those
        // that fail within 10 s of the tip bring no second one. The screen is looked at until the
        // program's window thread has taken every failure: their lines are written, then the board
        // answers three pings, by which time that thread has shown and painted any tip they
        // brought (a failure is reported to it right after its line, and a new window is painted
        // when the X server tells it the window shows). Only what the screen shows within 10 s of
        // the first stroke counts, as on a busy machine the last strokes may fail later.
        VloWindowPing pings;
        QVERIFY(pings.isValid());
        const auto boardWindow = xcb_window_t(
            m_program.waitForWindow(QGuiApplication::primaryScreen()->geometry().size()).id.toUInt());
        QVERIFY(boardWindow != 0);
        VloStartedProgram hand;
        m_program.drawStrokes(hand, 5, m_drawn);
        m_drawn += 5;
        int most = 0;
        bool allTaken = false;
        for (;;) {
            const int shown = int(redTips(grabScreen()).size());
            if (sinceFirstStroke.elapsed() >= VloTrailFailureTip::kQuietMs)
                break;
            most = qMax(most, shown);
            if (allTaken)
                break;
            if (hand.state() == QProcess::NotRunning && lostLines() >= 6) {
                allTaken = true;
                for (int ping = 0; ping < 3; ++ping)
                    allTaken = allTaken && pings.ping(boardWindow, VloWait::kChildWaitMs) >= 0;
                QVERIFY2(allTaken, "the board did not answer a ping");
            } else {
                hand.waitForFinished(100);
            }
        }
        if (!allTaken)
            qInfo("the strokes failed up to the end of the quiet time; the screen counts up to then");
        QVERIFY2(most <= 1, qPrintable(QStringLiteral("%1 tips on the board").arg(most)));
        VLO_VERIFY_ENDS(hand);
        VLO_TRY_COMPARE(lostLines(), 6);
        VLO_VERIFY_RUNNING(program);
        QCOMPARE(storedTrails(), before);

        // With room again, the next strokes are stored.
        disk.empty();
        draw(3);
        VLO_TRY_COMPARE(storedTrails(), before + 3);

        // Exit through the question: the tool bar's exit button at its left end, then OK.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        m_program.click(QPoint(screen.left() + 34, screen.bottom() - 37));
        const SuiteProgram::Window question = m_program.waitForWindow(kQuestion);
        QVERIFY2(!question.id.isEmpty(), "the exit question did not show");
        QVERIFY2(VloScreenShots::waitUntilSettled(question.geometry, VloWait::kChildWaitMs),
                 "the exit question was not drawn");
        m_program.click(question.geometry.center() + kQuestionOk);
        VLO_VERIFY_ENDS(program);

        QCOMPARE(m_program.sqlcipher(QStringLiteral("PRAGMA integrity_check;")).value(0),
                 QStringLiteral("ok"));
        // The trails table holds the open lesson only: the exit emptied it.
        QCOMPARE(storedTrails(), 0);
        QCOMPARE(lostLines(), 6);
    }
};

int main(int argc, char** argv)
{
    s_noPrivateMounts = enterPrivateMounts();
    QGuiApplication app(argc, argv);
    TestDiskFullBoard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfullboard.moc"
