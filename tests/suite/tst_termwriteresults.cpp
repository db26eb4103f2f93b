// SIGTERM while write results wait for their handwriting files, in the real interaction program,
// one round per start: on a healthy disk and on a slow one no reply goes before its files, and a
// SIGKILL right after a reply loses none of the files it named; on a stalled disk each reply
// still goes once the writer has had its bound, naming the files it lacks, and the program ends.
#include "ChildHarness.h"
#include "VloCloseOnSignal.h"
#include "VloHandwritingPath.h"
#include "VloWait.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// A round's pens: pen 1 (node 0) writes 100 strokes of 200 points, the others one short stroke.
constexpr int kPens = 40;
constexpr int kLargeStrokes = 100;
constexpr int kLargeStrokePoints = 200;

const char kReportedWithout[] = "reported without its handwriting file";

// The handwriting file of a pen as its number of strokes; -1 when it is absent or not whole.
int strokeCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4), &error);
    if (!bytes.startsWith("0000") || error.error != QJsonParseError::NoError)
        return -1;
    return document.object().value(QStringLiteral("Trace")).toArray().size();
}

QString penLines()
{
    QString lines;
    for (int stroke = 0; stroke < kLargeStrokes; ++stroke) {
        lines += QStringLiteral("stroke 0");
        for (int point = 0; point < kLargeStrokePoints; ++point)
            lines += QStringLiteral(" %1,%2").arg(1000 + point * 100).arg(500 + stroke * 150 + point % 7);
        lines += QLatin1Char('\n');
    }
    for (int node = 1; node < kPens; ++node) {
        const int y = 1000 + node * 300;
        lines +=
            QStringLiteral("stroke %1 2000,%2 2150,%3 2300,%4\n").arg(node).arg(y).arg(y + 120).arg(y + 260);
    }
    return lines;
}

// The knowledge id of the reply "vlo_writeresult-<name>-<minutes>-<id>"; 0 while there is none.
int writeResultId(const QString& output, const QString& name)
{
    const QRegularExpression reply(QStringLiteral("vlo_writeresult-%1-\\d+-(\\d+)").arg(name));
    return reply.match(output).captured(1).toInt();
}

QStringList logLines(const QString& path, const QString& containing)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(containing);
}

} // namespace

class tst_TermWriteResults : public QObject
{
    Q_OBJECT

private slots:
    void repliesFollowTheirFiles_data();
    void repliesFollowTheirFiles();
};

void tst_TermWriteResults::repliesFollowTheirFiles_data()
{
    // The library preloaded into the program (none: the disk as it is), and its setting.
    QTest::addColumn<QString>("preload");
    QTest::addColumn<int>("renameDelayMs");
    QTest::addColumn<bool>("stalled");
    QTest::addColumn<int>("runs");
    QTest::newRow("healthy disk") << QString() << 0 << false << 10;
    QTest::newRow("each file 10 ms later") << QStringLiteral(RENAME_SHIM) << 10 << false << 10;
    QTest::newRow("stalled disk") << QStringLiteral(RENAME_SHIM) << 0 << true << 3;
}

void tst_TermWriteResults::repliesFollowTheirFiles()
{
    QFETCH(QString, preload);
    QFETCH(int, renameDelayMs);
    QFETCH(bool, stalled);
    QFETCH(int, runs);

    ChildHarness child;
    const QString log = child.appDir() + QStringLiteral("/stderr.log");
    child.setErrorFile(log);
    if (!preload.isEmpty()) {
        child.setEnvironment(QStringLiteral("LD_PRELOAD"), preload);
        // A sanitizer build's runtime would refuse to come after the preloaded library.
        child.setEnvironment(QStringLiteral("ASAN_OPTIONS"), qEnvironmentVariable("ASAN_OPTIONS") +
                                                                 QStringLiteral(":verify_asan_link_order=0"));
    }
    child.setEnvironment(QStringLiteral("VLO_TEST_RENAME_DELAY_MS"), QString::number(renameDelayMs));
    const QString stall = child.appDir() + QStringLiteral("/stall");
    if (stalled) {
        QFile flag(stall);
        QVERIFY(flag.open(QIODevice::WriteOnly));
        child.setEnvironment(QStringLiteral("VLO_TEST_RENAME_STALL"), stall);
    }

    const QString pens = penLines();
    QStringList early;
    QStringList reportedWithout;
    // Lines naming unwritten files in the runs replied to within the end's bound.
    QStringList inTimeWithout;
    int outOfTime = 0;
    int waitingAtTerm = 0;
    qint64 latestReplyMs = 0;
    qint64 latestEndMs = 0;
    for (int run = 1; run <= runs; ++run) {
        QVERIFY(child.start());
        child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
        QVERIFY(child.waitForCall(QStringLiteral("open"), run));
        child.command(QStringLiteral("vlo_cilf-0-Math"));
        child.command(QStringLiteral("vlo_sgwwm"));
        QVERIFY(child.waitForCall(QStringLiteral("send 4"), run));
        // The devinfo reply follows the pens' samples, which reach the canvases in order.
        child.script(pens + QStringLiteral("devnum 0 1 1 %1\n").arg(run));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-%1").arg(run)));

        // "vlo_scm" is written as the round ends, before its files are queued: SIGTERM finds the
        // round's reply waiting, unless the files were faster.
        const QString name = QStringLiteral("R%1").arg(run);
        child.command(QStringLiteral("vlo_writerename-0-") + name);
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_scm"), run));
        waitingAtTerm += writeResultId(child.output(), name) == 0 ? 1 : 0;
        QElapsedTimer sinceTerm;
        sinceTerm.start();
        child.terminate();

        // The reply is acted on the moment it is read.
        int knowledgeId = 0;
        const QDeadlineTimer deadline(VloWait::kChildWaitMs);
        while ((knowledgeId = writeResultId(child.output(), name)) == 0 &&
               child.process().state() == QProcess::Running && !deadline.hasExpired())
            child.process().waitForReadyRead(VloWait::kStepMs);
        if (!stalled)
            child.process().killOnPurpose();
        const qint64 replyMs = sinceTerm.elapsed();
        latestReplyMs = qMax(latestReplyMs, replyMs);
        QVERIFY2(knowledgeId > 0, qPrintable(name + QStringLiteral(" got no reply: ") + child.output()));
        QVERIFY(child.waitForExit(VloCloseOnSignal::kEndWaitMs + VloWait::kChildWaitMs));
        latestEndMs = qMax(latestEndMs, sinceTerm.elapsed());
        QCOMPARE(child.output().count(QStringLiteral("vlo_writeresult-%1-").arg(name)), 1);
        const QStringList without = logLines(log, QString::fromLatin1(kReportedWithout));
        reportedWithout += without;

        if (stalled) {
            // The writer had its bound before the reply went; the reply names every file it lacks.
            QVERIFY2(replyMs >= VloCloseOnSignal::kEndWaitMs,
                     qPrintable(QStringLiteral("%1 replied %2 ms after SIGTERM").arg(name).arg(replyMs)));
            VLO_VERIFY_ENDS(child.process());
            QCOMPARE(without.size(), kPens);
            for (int device = 1; device <= kPens; ++device) {
                const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
                QVERIFY2(without.filter(QStringLiteral("knowledge point %1 %2 %3")
                                            .arg(knowledgeId)
                                            .arg(QString::fromLatin1(kReportedWithout), path))
                                 .size() == 1,
                         qPrintable(without.join(QLatin1Char('\n'))));
            }
            continue;
        }
        // Nothing changes on the disk after the kill: what is missing now was missing at the reply.
        QStringList missing;
        QStringList named;
        for (int device = 1; device <= kPens; ++device) {
            const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
            const int strokes = strokeCount(path);
            if (strokes == (device == 1 ? kLargeStrokes : 1))
                continue;
            missing << QStringLiteral("%1 (%2)").arg(device).arg(strokes);
            named << without.filter(QStringLiteral("knowledge point %1 %2 %3")
                                        .arg(knowledgeId)
                                        .arg(QString::fromLatin1(kReportedWithout), path));
        }
        // The program promises its end within the bound, whatever the disk does: a machine too
        // busy to write the round by then has the reply go without the files still unwritten,
        // naming each, as on a stalled disk (some may still be written before the kill). Before
        // the bound nothing may be missing or named.
        if (replyMs >= VloCloseOnSignal::kEndWaitMs) {
            outOfTime += without.isEmpty() ? 0 : 1;
            QVERIFY2(named.size() == missing.size(),
                     qPrintable(name + QStringLiteral(" lacks ") + missing.join(QLatin1Char(' ')) +
                                QStringLiteral(", and named:\n") + without.join(QLatin1Char('\n'))));
            continue;
        }
        if (!missing.isEmpty())
            early << QStringLiteral("%1 without pens %2").arg(name, missing.join(QLatin1Char(' ')));
        inTimeWithout += without;
    }
    // On the healthy and slow disks the end is the test's SIGKILL.
    qInfo("%d of %d replies waiting at SIGTERM; latest reply %lld ms, latest end %lld ms after SIGTERM; "
          "%d \"%s\" lines; %d replies after the end's bound without every file",
          waitingAtTerm, runs, latestReplyMs, latestEndMs, int(reportedWithout.size()), kReportedWithout,
          outOfTime);
    if (stalled) {
        QVERIFY(QFile::remove(stall));
        return;
    }
    QVERIFY2(early.isEmpty(), qPrintable(QStringLiteral("%1 of %2 replies before their files: %3")
                                             .arg(early.size())
                                             .arg(runs)
                                             .arg(early.join(QStringLiteral("; ")))));
    QVERIFY2(inTimeWithout.isEmpty(), qPrintable(inTimeWithout.join(QLatin1Char('\n'))));
    if (outOfTime == runs)
        QSKIP(qPrintable(QStringLiteral("no round was written within the end's bound of %1 ms after SIGTERM: "
                                        "this machine is too busy to show that a reply waits for its files")
                             .arg(VloCloseOnSignal::kEndWaitMs)));
    if (renameDelayMs > 0)
        QVERIFY2(waitingAtTerm > 0, "every reply went before SIGTERM: the slow disk was not slow");
}

QTEST_GUILESS_MAIN(tst_TermWriteResults)
#include "tst_termwriteresults.moc"
