// The interaction program killed (SIGKILL) at random moments of a write round's end, over and
// over in one application folder: whenever the parent had received the write result, every
// pen's handwriting file of that round is present and whole; every file there is whole at any
// time; and once the program has started again no temporary file of the writer is left.

#include "ChildHarness.h"
#include "VloHandwritingPath.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

constexpr int kRuns = 32;
constexpr int kPens = 24;
constexpr int kPages = 2;
constexpr int kStrokesPerPage = 2;

// Strokes in a handwriting file; -1 when it is not "0000" followed by handwriting JSON.
int strokeCount(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray bytes = file.readAll();
    if (!bytes.startsWith("0000"))
        return -1;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4), &error);
    if (error.error != QJsonParseError::NoError || !document.object().value("Trace").isArray())
        return -1;
    return document.object().value("Trace").toArray().size();
}

// Files below the handwriting folder: the writer's own ("<K>_<D>.tmp") and all others.
void storageFiles(const QString& appDir, QStringList* handwriting, QStringList* others)
{
    static const QRegularExpression own(QStringLiteral("^-?\\d+_-?\\d+\\.tmp$"));
    QDirIterator it(VloHandwritingPath::rootDir(appDir), QDir::Files | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        (own.match(it.fileName()).hasMatch() ? handwriting : others)->append(path);
    }
}

QString penLines()
{
    QString lines;
    for (int node = 0; node < kPens; ++node) {
        for (int page = 1; page <= kPages; ++page) {
            lines += QStringLiteral("page %1 %2 %3\n").arg(node).arg(page).arg(kPages);
            for (int s = 0; s < kStrokesPerPage; ++s) {
                const int x = 2000 + page * 3000 + s * 500;
                const int y = 1000 + node * 300;
                lines += QStringLiteral("stroke %1 %2,%3 %4,%5 %6,%7\n")
                             .arg(node)
                             .arg(x)
                             .arg(y)
                             .arg(x + 150)
                             .arg(y + 120)
                             .arg(x + 300)
                             .arg(y + 260);
            }
        }
    }
    return lines;
}

// The knowledge id of "vlo_writeresult-<name>-<minutes>-<id>" in the text; 0 when absent.
int writeResultId(const QString& output, const QString& name)
{
    const QString prefix = QStringLiteral("vlo_writeresult-") + name + QLatin1Char('-');
    const int at = output.indexOf(prefix);
    if (at < 0)
        return 0;
    return output.mid(at + prefix.size())
        .section(QLatin1Char('-'), 1, 1)
        .section(QStringLiteral("vlo_"), 0, 0)
        .toInt();
}

} // namespace

class tst_RoundEndKill : public QObject
{
    Q_OBJECT

private slots:
    void killAtRoundEnd();

private:
    // Starts the program (its `run`th start in the folder) with its receiver, the class chosen
    // and a write round in which every pen has written.
    void startRound(ChildHarness& child, int run);
};

void tst_RoundEndKill::startRound(ChildHarness& child, int run)
{
    QVERIFY(child.start());
    child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
    QVERIFY(child.waitForCall(QStringLiteral("open"), run + 1));
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    child.command(QStringLiteral("vlo_sgwwm"));
    QVERIFY(child.waitForCall(QStringLiteral("send 4"), run + 1));
    child.script(penLines() + QStringLiteral("devnum 0 1 1 %1\n").arg(run + 1));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-%1").arg(run + 1), 1, ChildHarness::kWaitMs));
}

void tst_RoundEndKill::killAtRoundEnd()
{
    ChildHarness child;
    const QString planted = VloHandwritingPath::filePath(child.appDir(), 6, 25) + QStringLiteral(".KyLBbQ");
    QElapsedTimer total;
    total.start();

    // Calibration: how long a round's end takes from the command to the write result.
    startRound(child, 0);
    QElapsedTimer ending;
    ending.start();
    child.command(QStringLiteral("vlo_writerename-0-Calibration"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-Calibration")));
    const int endMs = int(ending.elapsed());
    child.process().killOnPurpose();
    const int maxDelayMs = 2 * endMs + 10;

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    qInfo("round end %d ms; kill delays 0..%d ms; seed %u", endMs, maxDelayMs, seed);

    int reported = 0;
    int leftovers = 0;
    for (int run = 1; run <= kRuns; ++run) {
        // Temporaries of killed writes, and one planted as a crash would leave it.
        QStringList files;
        QStringList others;
        storageFiles(child.appDir(), &files, &others);
        leftovers += others.size();
        QDir().mkpath(QFileInfo(planted).path());
        QFile plant(planted);
        QVERIFY(plant.open(QIODevice::WriteOnly));
        plant.write("0000{\"Trace\":[[");
        plant.close();

        startRound(child, run);
        files.clear();
        others.clear();
        storageFiles(child.appDir(), &files, &others);
        QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char(' '))));

        const QString name = QStringLiteral("Run%1").arg(run);
        const int before = child.output().size();
        const int delayUs = int(random.bounded(maxDelayMs * 1000 + 1));
        child.command(QStringLiteral("vlo_writerename-0-") + name);
        QElapsedTimer waited;
        waited.start();
        while (waited.nsecsElapsed() < qint64(delayUs) * 1000) {
        }
        child.process().killOnPurpose();

        const int knowledgeId = writeResultId(child.output().mid(before), name);
        if (knowledgeId > 0) {
            ++reported;
            for (int device = 1; device <= kPens; ++device) {
                const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
                QVERIFY2(strokeCount(path) == kPages * kStrokesPerPage,
                         qPrintable(QStringLiteral("run %1 (%2 us): %3 holds %4 strokes")
                                        .arg(run)
                                        .arg(delayUs)
                                        .arg(path)
                                        .arg(strokeCount(path))));
            }
        }
        storageFiles(child.appDir(), &files, &others);
        for (const QString& path : qAsConst(files))
            QVERIFY2(strokeCount(path) >= 0, qPrintable(QStringLiteral("run %1: %2").arg(run).arg(path)));
    }

    // The last kill's temporaries are gone after one more start.
    startRound(child, kRuns + 1);
    QStringList files;
    QStringList others;
    storageFiles(child.appDir(), &files, &others);
    QVERIFY2(others.isEmpty(), qPrintable(others.join(QLatin1Char(' '))));
    child.terminate();
    VLO_VERIFY_ENDS(child.process());

    qInfo("%d runs in %lld ms: %d reported the round, %d killed before; %d temporaries left by kills", kRuns,
          total.elapsed(), reported, kRuns - reported, leftovers);
    QVERIFY2(reported > 0 && reported < kRuns, "the kills missed the round's end");
}

QTEST_GUILESS_MAIN(tst_RoundEndKill)
#include "tst_roundendkill.moc"
