#include "SmallDisk.h"
#include "VloLoggerInterFace.h"
#include "VloStartedProgram.h"

#include <QtTest>

#include <atomic>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// Why the small disks cannot be mounted here; empty when they can.
QString s_noPrivateMounts;

// What this program does when started with one of these arguments, for the tests that need a
// fresh process.

// Several threads log at the same moment, the first lines of the process, to standard error.
int logFromThreads()
{
    VloLoggerInterFace logger;
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            ++ready;
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < 20; ++i)
                logger.loginfo("from a thread");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    return 0;
}

// Starts the log with a configuration and writes one line.
int logWith(const char* config)
{
    VloLoggerInterFace logger;
    logger.init(QString::fromLocal8Bit(config));
    logger.loginfo("started");
    return 0;
}

} // namespace

// The log writer's file size limit: the setting, the move to "<file>.1", whole lines, and
// several writers sharing one file; logs that are no regular file, a full disk, time stamps.
class TestVloLogger : public QObject
{
    Q_OBJECT

    static constexpr qint64 kTenMegabytes = 10 * 1024 * 1024;

    std::unique_ptr<QTemporaryDir> m_dir;

    QString logPath() const { return m_dir->filePath(QStringLiteral("logs/app.log")); }
    QString backupPath() const { return logPath() + QStringLiteral(".1"); }

    // Writes a configuration with the given size setting (none when sizeSetting is null).
    QString writeConfig(const QByteArray& sizeSetting, const QByteArray& file = "logs/app.log")
    {
        QFile props(m_dir->filePath(QStringLiteral("log4qt.properties")));
        if (!props.open(QIODevice::WriteOnly))
            return {};
        props.write("log4j.rootLogger=DEBUG, roll\n"
                    "log4j.appender.roll=org.apache.log4j.RollingFileAppender\n"
                    "log4j.appender.roll.File=" +
                    file + "\n");
        if (!sizeSetting.isNull())
            props.write("log4j.appender.roll.MaxFileSize=" + sizeSetting + "\n");
        return props.fileName();
    }

    static QList<QByteArray> linesOf(const QString& path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> lines = f.readAll().split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    static qint64 sizeOf(const QString& path) { return QFileInfo(path).size(); }

    // "<n>:<padding of n's own length>" so a cut or joined line is seen.
    static QByteArray numbered(int n, int length)
    {
        QByteArray text = QByteArray::number(n) + ':';
        text += QByteArray(qMax(0, length - text.size()), char('a' + n % 26));
        return text;
    }
    // The number of a line written with numbered(), -1 when the line is not whole.
    static int numberOf(const QByteArray& line, int length)
    {
        const int at = line.indexOf("] ");
        if (at < 0)
            return -1;
        const QByteArray text = line.mid(at + 2);
        const int colon = text.indexOf(':');
        bool ok = false;
        const int n = text.left(colon).toInt(&ok);
        if (!ok || text != numbered(n, length))
            return -1;
        return n;
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // The limit read from MaxFileSize decides where the file is moved aside: the moved file holds
    // as many whole lines as fit under the limit, and the earliest ones.
    void sizeSetting_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<qint64>("limit");
        QTest::newRow("absent") << QByteArray() << kTenMegabytes;
        QTest::newRow("10MB") << QByteArray("10MB") << kTenMegabytes;
        QTest::newRow("512KB") << QByteArray("512KB") << qint64(512 * 1024);
        QTest::newRow("lower case 2kb") << QByteArray("2kb") << qint64(2048);
        QTest::newRow("1GB is not reached") << QByteArray("1GB") << qint64(1024) * 1024 * 1024;
        QTest::newRow("byte count") << QByteArray("3000") << qint64(3000);
        QTest::newRow("not a number") << QByteArray("ten") << kTenMegabytes;
        QTest::newRow("unknown unit") << QByteArray("5XB") << kTenMegabytes;
        QTest::newRow("zero") << QByteArray("0") << kTenMegabytes;
        QTest::newRow("negative") << QByteArray("-4096") << kTenMegabytes;
        QTest::newRow("empty") << QByteArray("") << kTenMegabytes;
    }
    void sizeSetting()
    {
        QFETCH(QByteArray, setting);
        QFETCH(qint64, limit);
        VloLoggerInterFace logger;
        logger.init(writeConfig(setting));

        const int length = int(qMin<qint64>(4000, qMin(limit, kTenMegabytes) / 8));
        logger.logError(numbered(0, length).constData());
        const qint64 lineSize = sizeOf(logPath());
        QVERIFY(lineSize > length);
        // One line past the first move, or past 10 MB when the limit is larger.
        const qint64 reach = qMin(limit, kTenMegabytes);
        const int total = int(reach / lineSize) + 2;
        for (int n = 1; n < total; ++n)
            logger.logError(numbered(n, length).constData());

        if (limit > kTenMegabytes) {
            QVERIFY(!QFile::exists(backupPath()));
            QCOMPARE(sizeOf(logPath()), total * lineSize);
            return;
        }
        const QList<QByteArray> moved = linesOf(backupPath());
        const QList<QByteArray> current = linesOf(logPath());
        QCOMPARE(qint64(moved.size()), limit / lineSize);
        QCOMPARE(moved.size() + current.size(), total);
        for (int i = 0; i < moved.size(); ++i)
            QCOMPARE(numberOf(moved[i], length), i);
        for (int i = 0; i < current.size(); ++i)
            QCOMPARE(numberOf(current[i], length), moved.size() + i);
    }

    // Lines of many lengths: after every line neither file passes the limit, no line is cut, the
    // moved file holds the lines just before the current file's, and only one old file is kept.
    void fileNeverPassesLimit()
    {
        constexpr qint64 limit = 1000;
        VloLoggerInterFace logger;
        logger.init(writeConfig("1000"));
        const int lengths[] = {1, 300, 47, 120, 0, 250, 9, 333};
        constexpr int total = 600;
        for (int n = 0; n < total; ++n) {
            const int length = lengths[n % 8];
            logger.loginfo(numbered(n, length).constData());
            QVERIFY2(sizeOf(logPath()) <= limit, qPrintable(QString::number(n)));
        }
        QVERIFY(sizeOf(backupPath()) <= limit);
        QList<QByteArray> lines = linesOf(backupPath());
        const int movedCount = lines.size();
        lines += linesOf(logPath());
        QVERIFY(movedCount > 0);
        const int first = total - lines.size();
        for (int i = 0; i < lines.size(); ++i) {
            const int n = first + i;
            QCOMPARE(numberOf(lines[i], lengths[n % 8]), n);
        }
        const QStringList files = QDir(m_dir->filePath("logs")).entryList(QDir::Files);
        QCOMPARE(files, QStringList({"app.log", "app.log.1"}));
    }

    // A single line longer than the limit is kept whole in a file of its own.
    void lineLongerThanLimitStandsAlone()
    {
        VloLoggerInterFace logger;
        logger.init(writeConfig("100"));
        logger.logError(numbered(0, 20).constData());
        logger.logError(numbered(1, 400).constData());
        logger.logError(numbered(2, 20).constData());
        const QList<QByteArray> moved = linesOf(backupPath());
        const QList<QByteArray> current = linesOf(logPath());
        QCOMPARE(moved.size(), 1);
        QCOMPARE(numberOf(moved[0], 400), 1);
        QCOMPARE(current.size(), 1);
        QCOMPARE(numberOf(current[0], 20), 2);
    }

    // Two writers on one file, taking turns: after the one moves the file aside, the other
    // follows it to the new file instead of growing the moved one.
    void writersTakingTurnsFollowTheMove()
    {
        constexpr qint64 limit = 2000;
        const QString config = writeConfig("2000");
        VloLoggerInterFace first;
        VloLoggerInterFace second;
        first.init(config);
        second.init(config);
        constexpr int total = 200;
        for (int n = 0; n < total; ++n) {
            (n % 2 ? second : first).loginfo(numbered(n, 60).constData());
            QVERIFY2(sizeOf(logPath()) <= limit, qPrintable(QString::number(n)));
            QVERIFY2(sizeOf(backupPath()) <= limit, qPrintable(QString::number(n)));
        }
        QList<QByteArray> lines = linesOf(backupPath()) + linesOf(logPath());
        const int firstKept = total - lines.size();
        QVERIFY(lines.size() > 2);
        for (int i = 0; i < lines.size(); ++i)
            QCOMPARE(numberOf(lines[i], 60), firstKept + i);
    }

    // Writers on several threads (each with its own open file, as separate programs would have):
    // at no moment does a file pass the limit, and every line is whole and written once.
    void concurrentWritersKeepTheLimit()
    {
        constexpr qint64 limit = 4096;
        const QString config = writeConfig("4KB");
        constexpr int kWriters = 4;
        constexpr int kLines = 1000;
        std::atomic<qint64> largest{0};
        std::vector<std::unique_ptr<VloLoggerInterFace>> loggers;
        for (int t = 0; t < kWriters; ++t) {
            loggers.push_back(std::make_unique<VloLoggerInterFace>());
            loggers.back()->init(config);
        }
        const QString path = logPath();
        const QString backup = backupPath();
        std::vector<std::thread> threads;
        for (int t = 0; t < kWriters; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kLines; ++i) {
                    loggers[t]->logError(numbered(t * kLines + i, 90).constData());
                    const qint64 seen = qMax(QFileInfo(path).size(), QFileInfo(backup).size());
                    qint64 known = largest.load();
                    while (seen > known && !largest.compare_exchange_weak(known, seen)) {
                    }
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        QVERIFY2(largest.load() <= limit, qPrintable(QString::number(largest.load())));
        QSet<int> seen;
        for (const QByteArray& line : linesOf(backup) + linesOf(path)) {
            const int n = numberOf(line, 90);
            QVERIFY2(n >= 0, line.constData());
            QVERIFY(!seen.contains(n));
            seen.insert(n);
        }
        QVERIFY(seen.size() > limit / 200);
    }

    // Only a regular file becomes the log: anything else (a FIFO would block the program at its
    // first line for good) leaves the lines on standard error, and the program runs on.
    void logThatIsNoRegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("toFile");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("FIFO without a reader") << "fifo" << false;
        QTest::newRow("FIFO with a reader") << "fifo with reader" << false;
        QTest::newRow("device") << "device" << false;
        QTest::newRow("folder") << "folder" << false;
    }
    void logThatIsNoRegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, toFile);
        QString path = m_dir->filePath(QStringLiteral("app.log"));
        int reader = -1;
        if (kind.startsWith("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (kind == "fifo with reader")
            QVERIFY((reader = ::open(QFile::encodeName(path).constData(),
                                     O_RDONLY | O_NONBLOCK | O_CLOEXEC)) >= 0);
        if (kind == "device")
            path = QStringLiteral("/dev/null");
        if (kind == "folder")
            QVERIFY(QDir().mkpath(path));
        const QString config = writeConfig("10MB", QFile::encodeName(path));

        VloStartedProgram program;
        program.start(QCoreApplication::applicationFilePath(), {"--log-with", config});
        QVERIFY2(program.waitForFinished(VloWait::kChildWaitMs), "the program hangs at its first log line");
        const QByteArray errors = program.readAllStandardError();
        if (reader >= 0) {
            char byte;
            QCOMPARE(::read(reader, &byte, 1), ssize_t(0));
            ::close(reader);
        }
        VLO_VERIFY_ENDS(program);
        if (toFile) {
            QVERIFY(errors.isEmpty());
            QCOMPARE(linesOf(path).size(), 1);
            QVERIFY(linesOf(path).first().endsWith("[INFO] started"));
            return;
        }
        QVERIFY2(errors.contains("log file not writable or not a regular file, logging to standard error\n"),
                 errors.constData());
        QVERIFY2(errors.contains("[INFO] started\n"), errors.constData());
    }

    // A line the full disk takes only in part is cut off again: the file keeps whole lines only,
    // the line goes to standard error, and once there is room the next line follows the last
    // whole one.
    void fullDiskLeavesNoHalfLine()
    {
        if (!s_noPrivateMounts.isEmpty())
            QSKIP(qPrintable("needs a small disk: " + s_noPrivateMounts));
        SmallDisk disk(1024 * 1024);
        QVERIFY(disk.isMounted());
        const QString path = disk.path() + QStringLiteral("/app.log");
        VloLoggerInterFace logger;
        logger.init(writeConfig("10MB", QFile::encodeName(path)));
        logger.loginfo(numbered(0, 1000).constData());
        QCOMPARE(linesOf(path).size(), 1);
        // The rest of the file's first page is all the room left: part of the next line fits.
        QVERIFY(disk.fill(0));
        const QByteArray longLine = numbered(1, 4000);
        {
            StderrCapture errors(m_dir->filePath(QStringLiteral("stderr.txt")));
            logger.loginfo(longLine.constData());
            QVERIFY2(errors.text().contains("] " + QString::fromLatin1(longLine) + "\n"), "the line is lost");
        }
        QCOMPARE(sizeOf(path), qint64(linesOf(path).first().size() + 1));
        disk.empty();
        logger.loginfo(numbered(2, 1000).constData());
        const QList<QByteArray> lines = linesOf(path);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(numberOf(lines[0], 1000), 0);
        QCOMPARE(numberOf(lines[1], 1000), 2);
    }

    // Threads that log at the same moment as a program's first lines each get their time stamp.
    // A race at first use, so many fresh programs.
    void timeStampsUnderThreadsAtStart()
    {
        constexpr int kRuns = 150;
        const QRegularExpression stamped(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[(DEBUG|INFO|ERROR)\\] "));
        for (int run = 0; run < kRuns; ++run) {
            VloStartedProgram program;
            program.start(QCoreApplication::applicationFilePath(), {"--log-from-threads"});
            QVERIFY2(program.waitForFinished(VloWait::kChildWaitMs), "the program did not end");
            VLO_VERIFY_ENDS(program);
            const QList<QByteArray> lines = program.readAllStandardError().split('\n');
            QCOMPARE(lines.size(), 8 * 20 + 1);
            for (int i = 0; i + 1 < lines.size(); ++i) {
                QVERIFY2(stamped.match(QString::fromUtf8(lines[i])).hasMatch(),
                         qPrintable(QString("run %1: \"%2\"").arg(run).arg(QString::fromUtf8(lines[i]))));
            }
        }
    }
};

int main(int argc, char** argv)
{
    if (argc == 2 && qstrcmp(argv[1], "--log-from-threads") == 0)
        return logFromThreads();
    if (argc == 3 && qstrcmp(argv[1], "--log-with") == 0)
        return logWith(argv[2]);
    // While the process has one thread.
    s_noPrivateMounts = enterPrivateMounts();
    QCoreApplication app(argc, argv);
    TestVloLogger test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_vlologger.moc"
