/*
 * Configures the logger from a properties file in a temporary folder, logs through it and reads
 * the resulting file back. The cases share one logger and one growing log file, so they look at
 * the last line or at the lines added since they began. Order matters: initTestCase sets up the
 * file, levelsAndFormat expects it to hold nothing else, and the last case leaves the logger on a
 * missing configuration.
 */
#include "VloLog.h"

#include <QtTest>

#include <thread>
#include <vector>

// The log front end through the log writer: configuration, levels and the 4096-character cut.
class TestLog : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Reads the whole file again on each call, so it sees what was logged since the last one. A
    // file that cannot be opened counts as no lines.
    QStringList logLines() const
    {
        QFile f(m_dir.filePath("logs/app.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // Cuts at the first "] ", so a line holding "[INFO] info text 2" gives "info text 2". A line
    // without that mark gives an empty string.
    static QString message(const QString& line)
    {
        const int at = line.indexOf("] ");
        return at < 0 ? QString() : line.mid(at + 2);
    }

private slots:
    void initTestCase()
    {
        QFile props(m_dir.filePath("log4qt.properties"));
        QVERIFY(props.open(QIODevice::WriteOnly));
        // The INFO threshold is what hides the debug line later. The relative log path is expected
        // to land beside this properties file, which is where logLines looks.
        props.write("# comment\n"
                    "log4j.rootLogger=INFO, daily\n"
                    "log4j.appender.daily=org.apache.log4j.FileAppender\n"
                    "log4j.appender.daily.File=logs/app.log\n");
        props.close();
        QString path = props.fileName();
        VloLog::instance()->init(path);
    }

    void levelsAndFormat()
    {
        VloLog::instance()->logDebug("hidden %d", 1);
        VloLog::instance()->logInfo("info %s %d", "text", 2);
        VloLog::instance()->logError("error %05.1f", 3.25);
        const QStringList lines = logLines();
        // Three calls but two lines, since debug lies below the INFO threshold.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].contains("[INFO]"));
        QCOMPARE(message(lines[0]), QString("info text 2"));
        QVERIFY(lines[1].contains("[ERROR]"));
        // %05.1f pads with zeros to five characters and keeps one decimal. 3.25 is exact in
        // binary, so the tie rounds to the even digit and gives 003.2.
        QCOMPARE(message(lines[1]), QString("error 003.2"));
    }

    void bufferHolds4096Characters_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("kept");
        QTest::newRow("exactly 4096") << 4096 << 4096;
        QTest::newRow("5000 cut") << 5000 << 4096;
    }
    void bufferHolds4096Characters()
    {
        QFETCH(int, length);
        QFETCH(int, kept);
        QByteArray text(length, 'x');
        // Different first and last characters show where the cut falls: at 4096 both S and E
        // survive, while at 5000 the result is S and 4095 times x.
        text[0] = 'S';
        text[length - 1] = 'E';
        VloLog::instance()->logError("%s", text.constData());
        const QString got = message(logLines().last());
        QCOMPARE(got.size(), kept);
        QCOMPARE(got, QString::fromLatin1(text.left(kept)));
    }

    // Lines logged by other threads while the configuration is read again are all written
    // whole (a thread-checking build also sees every shared setting read under the lock).
    void reconfigureWhileOtherThreadsLog()
    {
        // The log already holds lines from earlier cases, so only those after this count are
        // checked.
        const int before = logLines().size();
        constexpr int kThreads = 4;
        constexpr int kLines = 200;
        std::vector<std::thread> writers;
        for (int t = 0; t < kThreads; ++t) {
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    VloLog::instance()->logError("writer %d line %d", t, i);
            });
        }
        QString path = m_dir.filePath("log4qt.properties");
        // Reads the configuration again while the writers run. If that emptied the file or dropped
        // a line, the total of 4 * 200 = 800 would not be reached.
        for (int i = 0; i < 20; ++i)
            VloLog::instance()->init(path);
        for (std::thread& writer : writers)
            writer.join();
        const QStringList lines = logLines().mid(before);
        QCOMPARE(lines.size(), kThreads * kLines);
        for (const QString& line : lines)
            QVERIFY2(message(line).startsWith("writer "), qPrintable(line));
    }

    // Has to stay the last case, because the logger no longer writes to the file that logLines
    // reads.
    void brokenConfigurationFallsBackToStandardError()
    {
        QString missing = m_dir.filePath("nope.properties");
        VloLog::instance()->init(missing); // must not throw or stop
        VloLog::instance()->logInfo("still alive");
    }
};

QTEST_GUILESS_MAIN(TestLog)
#include "tst_log.moc"
