// The end of kept write rounds in the real program: the write result goes out only once the
// round's handwriting files are in place, SIGTERM ends the program within its bound while the
// disk holds the writer, each pending result sent once, and the program ends by itself with the
// acknowledged rounds whole when its X server goes while a round is being saved.
#include "ChildHarness.h"
#include "VloCloseOnSignal.h"
#include "VloHandwritingPath.h"
#include "VloWait.h"
#include "VloXServerLoss.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

#include <numeric>

#include <linux/magic.h>
#include <signal.h>
#include <sys/vfs.h>

namespace {

// A round's pens: pen 1 writes one short stroke, pen 2 many long ones, pens 3 and up one short
// stroke each.
constexpr int kPens = 40;
constexpr int kLargeStrokes = 100;
constexpr int kLargeStrokePoints = 200;

// The handwriting file of a pen as its strokes' point counts; empty when it is absent or not
// whole.
QList<int> strokeSizes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4), &error);
    if (!bytes.startsWith("0000") || error.error != QJsonParseError::NoError)
        return {};
    QList<int> sizes;
    for (const QJsonValue& stroke : document.object().value(QStringLiteral("Trace")).toArray())
        sizes << stroke.toArray().size();
    return sizes;
}

QString shortStroke(int node)
{
    const int y = 1000 + node * 300;
    return QStringLiteral("stroke %1 2000,%2 2150,%3 2300,%4\n").arg(node).arg(y).arg(y + 120).arg(y + 260);
}

QString largePenLines()
{
    QString lines;
    for (int stroke = 0; stroke < kLargeStrokes; ++stroke) {
        lines += QStringLiteral("stroke 1");
        for (int point = 0; point < kLargeStrokePoints; ++point)
            lines += QStringLiteral(" %1,%2").arg(1000 + point * 100).arg(500 + stroke * 150 + point % 7);
        lines += QLatin1Char('\n');
    }
    return lines;
}

// The round's result: knowledge id by round name, from "vlo_writeresult-<name>-<minutes>-<id>".
QMap<QString, int> writeResults(const QString& output)
{
    static const QRegularExpression result(QStringLiteral("vlo_writeresult-(\\w+)-\\d+-(\\d+)"));
    QMap<QString, int> ids;
    for (auto it = result.globalMatch(output); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        ids.insert(match.captured(1), match.captured(2).toInt());
    }
    return ids;
}

bool isTmpfs(const QString& folder)
{
    struct statfs info = {};
    return ::statfs(QFile::encodeName(folder).constData(), &info) == 0 && info.f_type == TMPFS_MAGIC;
}

} // namespace

class TestChildRoundEnd : public QObject
{
    Q_OBJECT

private slots:
    void resultsFollowTheirFiles();
    void terminateWhileDiskHoldsWriter();
    void serverGoesWhileARoundIsSaved_data();
    void serverGoesWhileARoundIsSaved();

private:
    bool startWithGateway(ChildHarness& child);
};

bool TestChildRoundEnd::startWithGateway(ChildHarness& child)
{
    if (!child.start())
        return false;
    child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
    return child.waitForCall(QStringLiteral("open"));
}

void TestChildRoundEnd::resultsFollowTheirFiles()
{
    // A fast disk writes the small files while the large one is still being built.
    const QString fastDisk =
        isTmpfs(QStringLiteral("/dev/shm")) ? QStringLiteral("/dev/shm") : QDir::tempPath();
    if (!isTmpfs(fastDisk))
        qInfo("no tmpfs found: the rounds run on %s", qPrintable(fastDisk));
    ChildHarness child(fastDisk);
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_cilf-0-Math"));

    QString penLines = shortStroke(0) + largePenLines();
    for (int node = 2; node < kPens; ++node)
        penLines += shortStroke(node);

    constexpr int kRounds = 20;
    QStringList early;
    int largePoints = 0;
    for (int round = 1; round <= kRounds; ++round) {
        child.command(QStringLiteral("vlo_sgwwm"));
        QVERIFY(child.waitForCall(QStringLiteral("send 4"), round));
        // The devinfo reply follows the pens' samples, which reach the canvases in order.
        child.script(penLines + QStringLiteral("devnum 0 1 1 %1\n").arg(round));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-%1").arg(round)));

        const QString name = QStringLiteral("R%1").arg(round);
        child.command(QStringLiteral("vlo_writerename-0-") + name);
        // Each result is checked against the files on disk the moment it is read.
        VLO_TRY_VERIFY2_WITH_TIMEOUT(writeResults(child.output()).contains(name),
                                     qPrintable(name + " got no result"), ChildHarness::kWaitMs);
        const int knowledgeId = writeResults(child.output()).value(name);
        QList<int> missing;
        for (int device = 1; device <= kPens; ++device) {
            if (!QFile::exists(VloHandwritingPath::filePath(child.appDir(), knowledgeId, device)))
                missing << device;
        }
        if (!missing.isEmpty()) {
            QStringList pens;
            for (int device : missing)
                pens << QString::number(device);
            early << QStringLiteral("%1 without pens %2").arg(name, pens.join(QLatin1Char(' ')));
            continue;
        }
        // Whole: every stroke of the large pen, with as many fitted points as in every round.
        const QList<int> large = strokeSizes(VloHandwritingPath::filePath(child.appDir(), knowledgeId, 2));
        QCOMPARE(large.size(), kLargeStrokes);
        const int points = std::accumulate(large.begin(), large.end(), 0);
        QVERIFY(points >= kLargeStrokes * kLargeStrokePoints);
        if (largePoints == 0)
            largePoints = points;
        QCOMPARE(points, largePoints);
    }
    QVERIFY2(early.isEmpty(), qPrintable(QStringLiteral("%1 of %2 results before their files: %3")
                                             .arg(early.size())
                                             .arg(kRounds)
                                             .arg(early.join(QStringLiteral("; ")))));

    child.terminate();
    VLO_VERIFY_ENDS(child.process());
}

void TestChildRoundEnd::terminateWhileDiskHoldsWriter()
{
    ChildHarness child;
    const QString stall = child.appDir() + QStringLiteral("/stall");
    const QString held = stall + QStringLiteral(".held");
    QFile flag(stall);
    QVERIFY(flag.open(QIODevice::WriteOnly));
    flag.close();
    child.setEnvironment(QStringLiteral("LD_PRELOAD"), QStringLiteral(RENAME_SHIM));
    child.setEnvironment(QStringLiteral("VLO_TEST_RENAME_STALL"), stall);
    // A sanitizer build's runtime would refuse to come after the preloaded library.
    child.setEnvironment(QStringLiteral("ASAN_OPTIONS"),
                         qEnvironmentVariable("ASAN_OPTIONS") + QStringLiteral(":verify_asan_link_order=0"));
    const QString log = child.appDir() + QStringLiteral("/stderr.log");
    child.setErrorFile(log);
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    child.command(QStringLiteral("vlo_sgwwm"));
    QVERIFY(child.waitForCall(QStringLiteral("send 4")));
    constexpr int kWriters = 5;
    QString lines;
    for (int node = 0; node < kWriters; ++node)
        lines += shortStroke(node);
    child.script(lines + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));

    // Two rounds end while their files cannot be put in place.
    child.command(QStringLiteral("vlo_writerename-0-First"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_scm")));
    VLO_TRY_VERIFY_WITH_TIMEOUT(QFile::exists(held), ChildHarness::kWaitMs);
    child.command(QStringLiteral("vlo_writerename-0-Second"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_scm"), 2));
    QVERIFY2(!child.output().contains(QStringLiteral("vlo_writeresult-Second")), qPrintable(child.output()));

    // The program's promised end after SIGTERM, whatever the disk does, plus the slack for a busy
    // machine.
    child.terminate();
    VLO_VERIFY_ENDS_WITH_TIMEOUT(child.process(), VloCloseOnSignal::kEndWaitMs + VloWait::kSlackMs);

    // Each pending result went out once, in order.
    const QString output = child.output();
    QCOMPARE(output.count(QStringLiteral("vlo_writeresult-")), 2);
    QVERIFY2(output.indexOf(QStringLiteral("vlo_writeresult-First-")) <
                 output.indexOf(QStringLiteral("vlo_writeresult-Second-")),
             qPrintable(output));
    const QMap<QString, int> ids = writeResults(output);
    QVERIFY(ids.contains(QStringLiteral("First")) && ids.contains(QStringLiteral("Second")));

    // The log names every file the results went out without, and the writer gives them up in
    // one line; no file stands under its final name half written.
    QFile logFile(log);
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QString logText = QString::fromUtf8(logFile.readAll());
    const QStringList givenUp = logText.split(QLatin1Char('\n')).filter(QStringLiteral("given up"));
    QCOMPARE(givenUp.size(), 1);
    for (const int knowledgeId : ids) {
        for (int device = 1; device <= kWriters; ++device) {
            const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
            QVERIFY2(
                logText.contains(QStringLiteral("knowledge point %1 reported without its handwriting file %2")
                                     .arg(knowledgeId)
                                     .arg(path)),
                qPrintable(logText));
            QVERIFY2(givenUp.first().contains(QStringLiteral("%1_%2.tmp").arg(knowledgeId).arg(device)),
                     qPrintable(givenUp.first()));
            QVERIFY2(!QFile::exists(path) || strokeSizes(path).size() == 1, qPrintable(path));
        }
    }
    QVERIFY(flag.remove());
}

void TestChildRoundEnd::serverGoesWhileARoundIsSaved_data()
{
    QTest::addColumn<bool>("terminated");
    QTest::addColumn<int>("runs");
    QTest::newRow("with SIGTERM at once") << true << 20;
    QTest::newRow("alone") << false << 5;
}

// The program on the test's X server: one round is named and acknowledged, a second one, with a
// large pen, is named, and while its files are being written every connection to the server is
// ended (as when the server ends), with or without SIGTERM at the same moment.
void TestChildRoundEnd::serverGoesWhileARoundIsSaved()
{
    QFETCH(bool, terminated);
    QFETCH(int, runs);
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("no X server");
    constexpr int kWriters = 5;
    QString firstRound;
    for (int node = 0; node < kWriters; ++node)
        firstRound += shortStroke(node);
    const QString secondRound = firstRound + largePenLines();
    QStringList ends;
    for (int run = 1; run <= runs; ++run) {
        ChildHarness child;
        child.setEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        QVERIFY(startWithGateway(child));
        child.command(QStringLiteral("vlo_cilf-0-Math"));
        for (int round = 1; round <= 2; ++round) {
            child.command(QStringLiteral("vlo_sgwwm"));
            QVERIFY(child.waitForCall(QStringLiteral("send 4"), round));
            child.script((round == 1 ? firstRound : secondRound) +
                         QStringLiteral("devnum 0 1 1 %1\n").arg(round));
            QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-%1").arg(round)));
            child.command(QStringLiteral("vlo_writerename-0-R%1").arg(round));
            if (round == 1)
                VLO_TRY_VERIFY_WITH_TIMEOUT(writeResults(child.output()).contains(QStringLiteral("R1")),
                                            ChildHarness::kWaitMs);
        }
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_scm"), 2));

        child.process().expectAnyExitCode();
        if (terminated)
            child.terminate();
        QVERIFY2(VloXServerLoss::dropOtherClients() >= 1, "the program's connection was not found");
        VLO_VERIFY_ENDS(child.process());
        ends << QString::number(child.process().exitCode());

        // Every round acknowledged is whole on disk: a file for each pen, each file whole.
        const QMap<QString, int> ids = writeResults(child.output());
        QVERIFY(ids.contains(QStringLiteral("R1")));
        for (auto it = ids.begin(); it != ids.end(); ++it) {
            for (int device = 1; device <= kWriters; ++device) {
                const QString path = VloHandwritingPath::filePath(child.appDir(), it.value(), device);
                QVERIFY2(!strokeSizes(path).isEmpty(),
                         qPrintable(QStringLiteral("run %1, round %2: %3").arg(run).arg(it.key(), path)));
            }
        }
    }
    qInfo("%d runs ended with the codes %s", runs, qPrintable(ends.join(' ')));
}

QTEST_GUILESS_MAIN(TestChildRoundEnd)
#include "tst_childroundend.moc"
