#include "ChildHarness.h"
#include "HandWriteDataAsyncSave.h"
#include "IVloFileOperation.h"
#include "JsonTrans.h"
#include "KeyedDatabase.h"
#include "SmallDisk.h"
#include "TestAppFolder.h"
#include "VideoDraw.h"
#include "VloHandle.h"
#include "VloHandwritingPath.h"
#include "VloLog.h"
#include "VloTestLog.h"
#include "VloWait.h"

#include <QDirIterator>
#include <QtTest>

// The application folder on a small disk that fills up while the board's strokes go into
// "storage.dat" and the students' handwriting files are written: every write that fails leaves
// an error line in the log naming the file and the system's reason, nothing is half written,
// what was stored before stays, and the interaction program runs on and ends normally.
//
// The small disks are tmpfs mounts in a mount namespace of this process's own, so nothing
// outside the test sees them; without the right to make one the test is skipped.
namespace {

// Why this process has no mount namespace of its own; empty when it has one.
QString s_noPrivateMounts;

// The log as the documented configuration makes it: a file in the application folder, which is
// on the full disk too, so what it cannot take goes to standard error.
void logIntoApplicationFolder(const QString& appDir)
{
    VloTestLog::intoFile(appDir, QStringLiteral("logs/vellopen.log"));
}

QString logFileText(const QString& appDir)
{
    QFile file(appDir + QStringLiteral("/logs/vellopen.log"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The error lines of the log that contain `text`.
QStringList errorLines(const QString& log, const QString& text)
{
    QStringList found;
    for (const QString& line : log.split(QLatin1Char('\n'))) {
        if (line.contains(QStringLiteral("[ERROR]")) && line.contains(text))
            found << line;
    }
    return found;
}

tagTrails* newTrail(uint32_t key)
{
    auto* trail = new tagTrails;
    trail->Note_ID = 1;
    trail->Page_Index = 1;
    trail->Trail_Type = TRAIL_TYPE_PEN;
    trail->Trail_Operation = TRAIL_OPERATION_INSERT;
    trail->Trail_Unique = key;
    // A long stroke: several database pages each.
    trail->Trail_Data = "{\"key\":" + std::to_string(key) + ",\"points\":\"" + std::string(6000, 'p') + "\"}";
    return trail;
}

void handOverTrails(uint32_t first, uint32_t last)
{
    for (uint32_t key = first; key <= last; ++key) {
        tagTrails* trail = newTrail(key);
        ISyncSaveTrails::instance()->saveNoteTrail(trail);
    }
}

// A page of `strokes` strokes of 40 points each, as the interaction program builds it.
std::string pageText(int deviceId, int page, int strokes)
{
    QVector<QList<int>> trace;
    for (int s = 0; s < strokes; ++s) {
        QList<int> stroke;
        for (int p = 0; p < 40; ++p)
            stroke << (((1000 + page * 5000 + p * 50) << 15) | (1000 + deviceId * 300 + s * 20));
        trace << stroke;
    }
    std::string json;
    JsonTrans::createCanvasItemJson(trace, json);
    return json;
}

// The strokes of the pen's handwriting file as the classroom program reads it; -1 when it has
// none, -2 when it is not whole.
int storedStrokes(int knowledgeId, int deviceId)
{
    std::string json;
    const int read = IVloFileOperation::readStudentHandwriteData(knowledgeId, deviceId, json);
    if (read == IVloFileOperation::ReadNoFile)
        return -1;
    QList<QList<int>> strokes;
    if (read != IVloFileOperation::ReadOk || VideoDraw::parseTrace(json, strokes) != 0)
        return -2;
    return strokes.size();
}

const char kNoSpace[] = "No space left on device";
} // namespace

class TestDiskFull : public QObject
{
    Q_OBJECT

    QTemporaryDir m_outside;

private slots:
    void initTestCase()
    {
        if (!s_noPrivateMounts.isEmpty())
            QSKIP(qPrintable(QStringLiteral("no private mounts for the small disk: ") + s_noPrivateMounts));
        QVERIFY(m_outside.isValid());
    }

    // The board's strokes stored while the disk fills: the batch the disk cannot take is stored
    // record by record, what fits is stored, each record that is not has its error line, and
    // "storage.dat" stays sound and takes strokes again once there is room.
    void trailsWhenTheDiskFills_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::newRow("no room left") << qint64(0);
        QTest::newRow("room for a few strokes") << qint64(48 * 1024);
    }
    void trailsWhenTheDiskFills()
    {
        QFETCH(qint64, room);
        SmallDisk disk(4 * 1024 * 1024);
        QVERIFY(disk.isMounted());
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        TestAppFolder app;
        qputenv("TMPDIR", tmp);
        QVERIFY(app.isValid());
        StderrCapture stderrText(m_outside.filePath(QStringLiteral("trails-stderr.txt")));
        logIntoApplicationFolder(app.path());
        QCOMPARE(initVloHandle(), 0);

        handOverTrails(1, 20);
        VLO_TRY_COMPARE_WITH_TIMEOUT(ISyncSaveTrails::instance()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        QVERIFY(disk.fill(room));
        handOverTrails(101, 130);
        VLO_TRY_COMPARE_WITH_TIMEOUT(ISyncSaveTrails::instance()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        disk.empty();
        handOverTrails(201, 205);
        VLO_TRY_COMPARE_WITH_TIMEOUT(ISyncSaveTrails::instance()->getTrailsSize(), 0u, VloWait::kDiskWaitMs);
        uninitVloHandle();

        KeyedDatabase db(app.file(QStringLiteral("storage.dat")), TestAppFolder::kStorageKey);
        QCOMPARE(db.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
        QSet<uint32_t> stored;
        for (const std::string& key : db.column("select Trail_Unique from T_VLO_TRAILS"))
            stored.insert(uint32_t(std::stoul(key)));
        const QString log = logFileText(app.path()) + stderrText.text();
        QList<uint32_t> keys;
        for (const auto& [first, last] : {std::pair<uint32_t, uint32_t>{1, 20}, {101, 130}, {201, 205}}) {
            for (uint32_t key = first; key <= last; ++key)
                keys << key;
        }
        int lost = 0;
        for (const uint32_t key : keys) {
            const QStringList lines = errorLines(log, QStringLiteral("key %1)").arg(key));
            if (key < 101 || key > 130) {
                QVERIFY2(stored.contains(key), qPrintable(QStringLiteral("stroke %1 is missing").arg(key)));
                continue;
            }
            // The line the failure left: the file and the database's reason.
            QCOMPARE(lines.size(), stored.contains(key) ? 0 : 1);
            if (!lines.isEmpty()) {
                ++lost;
                QVERIFY2(lines[0].contains(QStringLiteral("trail not stored in storage.dat")) &&
                             lines[0].contains(QStringLiteral("database or disk is full")),
                         qPrintable(lines[0]));
            }
        }
        QVERIFY2(lost > 0, "the disk never filled");
        if (room == 0)
            QCOMPARE(lost, 30);
        QCOMPARE(stored.size() + lost, 20 + 30 + 5);
    }

    // The students' handwriting files written while the disk fills: a file is whole (the earlier
    // one when its rewrite failed) or absent, no temporary file is left, and each failed write
    // has its error line.
    void handwritingWhenTheDiskFills_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<int>("knowledgeId");
        QTest::newRow("no room left") << qint64(0) << 37;
        QTest::newRow("room for a few files") << qint64(64 * 1024) << 300;
    }
    void handwritingWhenTheDiskFills()
    {
        QFETCH(qint64, room);
        QFETCH(int, knowledgeId);
        SmallDisk disk(1024 * 1024);
        QVERIFY(disk.isMounted());
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        TestAppFolder app;
        qputenv("TMPDIR", tmp);
        QVERIFY(app.isValid());
        StderrCapture stderrText(m_outside.filePath(QStringLiteral("handwriting-stderr.txt")));
        logIntoApplicationFolder(app.path());
        HandWriteDataAsyncSave* writer = HandWriteDataAsyncSave::instance();

        // Pens 1 to 5 wrote a first page before the disk filled; then pens 1 to 16 write a page
        // of 30 strokes (about 20 KB each).
        const int earlierPens = 5;
        const int pens = 16;
        for (int device = 1; device <= earlierPens; ++device)
            writer->addTask(knowledgeId, device, pageText(device, 1, 2));
        writer->uninit();
        QVERIFY(disk.fill(room));
        for (int device = 1; device <= pens; ++device)
            writer->addTask(knowledgeId, device, pageText(device, 2, 30));
        writer->uninit();

        const QString log = logFileText(app.path()) + stderrText.text();
        int failed = 0;
        for (int device = 1; device <= pens; ++device) {
            const QString path = VloHandwritingPath::filePath(app.path(), knowledgeId, device);
            const int earlier = device <= earlierPens ? 2 : -1;
            const int whole = device <= earlierPens ? 32 : 30;
            const int strokes = storedStrokes(knowledgeId, device);
            QVERIFY2(strokes == earlier || strokes == whole,
                     qPrintable(QStringLiteral("%1 holds %2 strokes").arg(path).arg(strokes)));
            const QStringList lines =
                errorLines(log, QStringLiteral("handwriting file %1 not written").arg(path));
            QCOMPARE(lines.size(), strokes == whole ? 0 : 1);
            if (!lines.isEmpty()) {
                ++failed;
                QVERIFY2(lines[0].contains(QLatin1String(kNoSpace)), qPrintable(lines[0]));
            }
        }
        QVERIFY2(failed > 0, "the disk never filled");
        if (room == 0)
            QCOMPARE(failed, pens);
        // Only the files themselves: no temporary file of a failed write is left.
        const QDir folder = QFileInfo(VloHandwritingPath::filePath(app.path(), knowledgeId, 1)).dir();
        for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
            QVERIFY2(
                QRegularExpression(QStringLiteral("^%1_\\d+\\.tmp$").arg(knowledgeId)).match(name).hasMatch(),
                qPrintable(name));
    }

    // The interaction program's write round ends while its folder's disk is full. With a little
    // room the knowledge point is stored, the pens' files that fit are written whole and the
    // others are absent with an error line each; with none the round is not kept, which the log
    // says. Either way the program ends normally when it is closed.
    void interactionProgramWhenTheDiskFills_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::newRow("room for the knowledge point") << qint64(160 * 1024);
        QTest::newRow("no room left") << qint64(0);
    }
    void interactionProgramWhenTheDiskFills()
    {
        QFETCH(qint64, room);
        const qint64 program = QFileInfo(QStringLiteral(CHILD_PROGRAM)).size();
        SmallDisk disk(program + 2 * 1024 * 1024);
        QVERIFY(disk.isMounted());
        const QByteArray tmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(disk.path()));
        ChildHarness child;
        qputenv("TMPDIR", tmp);
        QVERIFY(QFileInfo::exists(child.appDir() + QStringLiteral("/Interaction")));
        StderrCapture stderrText(m_outside.filePath(QStringLiteral("interaction-stderr.txt")));

        QVERIFY(child.start());
        child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
        QVERIFY(child.waitForCall(QStringLiteral("open")));
        child.command(QStringLiteral("vlo_cilf-0-Math"));
        child.command(QStringLiteral("vlo_sgwwm"));
        QVERIFY(child.waitForCall(QStringLiteral("send 4")));
        // Sixteen pens write 30 strokes of 30 points each (about 15 KB a file).
        const int pens = 16;
        const int strokes = 30;
        QString lines;
        for (int node = 0; node < pens; ++node) {
            lines += QStringLiteral("page %1 1 1\n").arg(node);
            for (int s = 0; s < strokes; ++s) {
                lines += QStringLiteral("stroke %1").arg(node);
                for (int p = 0; p < 30; ++p)
                    lines += QStringLiteral(" %1,%2").arg(2000 + p * 100).arg(1000 + node * 500 + s * 10);
                lines += QLatin1Char('\n');
            }
        }
        child.script(lines + QStringLiteral("devnum 0 1 1 1\n"));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1"), 1, VloWait::kChildWaitMs));

        QVERIFY(disk.fill(room));
        child.command(QStringLiteral("vlo_writerename-0-Lesson"));
        if (room == 0) {
            VLO_TRY_VERIFY_WITH_TIMEOUT(
                !errorLines(stderrText.text(), QStringLiteral("write mode not kept")).isEmpty(),
                VloWait::kChildWaitMs);
            child.terminate();
            VLO_VERIFY_ENDS(child.process());
            QVERIFY(!child.output().contains(QStringLiteral("vlo_writeresult")));
            QCOMPARE(QDir(VloHandwritingPath::rootDir(child.appDir()))
                         .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                     QStringList());
            return;
        }
        QVERIFY2(child.waitForOutput(QStringLiteral("vlo_writeresult-Lesson-")), qPrintable(child.output()));
        const QString result = child.output().section(QStringLiteral("vlo_writeresult-Lesson-"), 1);
        const int knowledgeId =
            result.section(QLatin1Char('-'), 1, 1).section(QStringLiteral("vlo_"), 0, 0).toInt();
        QVERIFY2(knowledgeId > 0, qPrintable(result));
        // Closing waits for the files still being written.
        child.terminate();
        VLO_VERIFY_ENDS(child.process());

        VloAppDir::setOverride(child.appDir());
        const QString log = stderrText.text();
        int written = 0;
        for (int device = 1; device <= pens; ++device) {
            const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
            const int stored = storedStrokes(knowledgeId, device);
            QVERIFY2(stored == -1 || stored == strokes,
                     qPrintable(QStringLiteral("%1 holds %2 strokes").arg(path).arg(stored)));
            const QStringList failures =
                errorLines(log, QStringLiteral("handwriting file %1 not written").arg(path));
            QCOMPARE(failures.size(), stored == strokes ? 0 : 1);
            if (stored == strokes)
                ++written;
            else
                QVERIFY2(failures[0].contains(QLatin1String(kNoSpace)), qPrintable(failures[0]));
        }
        VloAppDir::setOverride(QString());
        QVERIFY2(written < pens, "the disk never filled");
        const QDir folder = QFileInfo(VloHandwritingPath::filePath(child.appDir(), knowledgeId, 1)).dir();
        QCOMPARE(folder.entryList(QDir::Files | QDir::Hidden).size(), written);
    }

    // A log whose file lies on the full disk: its lines go to standard error instead of being
    // lost.
    void logLinesOutliveAFullDisk()
    {
        SmallDisk disk(256 * 1024);
        QVERIFY(disk.isMounted());
        StderrCapture stderrText(m_outside.filePath(QStringLiteral("log-stderr.txt")));
        logIntoApplicationFolder(disk.path());
        QVERIFY(disk.fill(0));
        VloLog::instance()->logError("storage.dat not written: the disk is full");
        QVERIFY2(errorLines(logFileText(disk.path()) + stderrText.text(), QStringLiteral("the disk is full"))
                         .size() == 1,
                 qPrintable(stderrText.text()));
    }
};

int main(int argc, char** argv)
{
    s_noPrivateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestDiskFull test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diskfull.moc"
