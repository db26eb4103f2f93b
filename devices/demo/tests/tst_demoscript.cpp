#include "DriverScript.h"
#include "VloAppDir.h"
#include "VloClass.h"
#include "VloHandle.h"
#include "VloImport.h"
#include "VloStartedProgram.h"

#include <QtTest>

#include <fstream>
#include <optional>
#include <set>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

// The demo's pen feeder (demo-pens.sh) as the driver sees it: the test reads the FIFO the way the
// driver does and appends the calls the interaction program would make to a driver log of its
// own, then checks what the feeder plays in answer.
class DemoFeeder
{
public:
    // Starts the feeder and opens its FIFO as a driver does.
    bool start(const QString& demoDir)
    {
        m_fifo = m_folder.filePath("pens.fifo");
        m_log = m_folder.filePath("pens.log");
        if (!m_folder.isValid() || ::mkfifo(QFile::encodeName(m_fifo).constData(), 0600) != 0)
            return false;
        m_feeder.start(QDir(demoDir).filePath("demo-pens.sh"), {m_fifo, m_log});
        if (!m_feeder.waitForStarted())
            return false;
        openDriver();
        return m_reader >= 0;
    }

    ~DemoFeeder()
    {
        closeDriver();
        // The feeder plays until it is stopped.
        m_feeder.killOnPurpose();
        const QByteArray errors = m_feeder.readAllStandardError();
        if (!errors.isEmpty())
            qWarning("demo-pens.sh: %s", errors.constData());
    }

    // The interaction program makes a driver call ("send 4"), logged as the driver logs it.
    void call(const QString& call)
    {
        QFile log(m_log);
        QVERIFY(log.open(QIODevice::Append));
        log.write(QStringLiteral("2026-01-05T09:00:00.000000 %1\n").arg(call).toUtf8());
    }

    // The next line played other than the feeder's keep-alive ("# ") and empty lines, which the
    // driver skips; a null text when the feeder went quiet for far longer than it ever should.
    QString next()
    {
        // Only a guard against a feeder that hangs or stays silent: it answers within a fifth of
        // a second.
        constexpr int kHangMs = VloWait::kChildWaitMs;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kHangMs) {
            const std::optional<QString> line = nextIncludingKeepAlive();
            if (!line)
                break;
            if (!line->isEmpty() && *line != QLatin1String("# "))
                return *line;
        }
        return QString();
    }

    // Lines played until one starts with `prefix` (not included); fails when it never comes.
    QStringList until(const QString& prefix)
    {
        QStringList lines;
        for (QString line = next(); !line.startsWith(prefix); line = next()) {
            if (line.isNull()) {
                QTest::qFail(qPrintable("never played: " + prefix), __FILE__, __LINE__);
                break;
            }
            lines << line;
        }
        return lines;
    }

    // The lines played during the next `count` rounds of the feeder's loop: it writes one
    // keep-alive a round and pauses a fifth of a second after it.
    QStringList duringRounds(int count)
    {
        QStringList lines;
        while (count > 0) {
            const std::optional<QString> line = nextIncludingKeepAlive();
            if (!line) {
                lines << QStringLiteral("(the feeder went quiet)");
                break;
            }
            if (*line == QLatin1String("# "))
                --count;
            else if (!line->isEmpty())
                lines << *line;
        }
        return lines;
    }

private:
    // A driver opens the FIFO: the feeder's next open for writing goes through.
    void openDriver()
    {
        closeDriver();
        m_reader = ::open(QFile::encodeName(m_fifo).constData(), O_RDONLY | O_NONBLOCK);
        m_pending.clear();
    }

    void closeDriver()
    {
        if (m_reader >= 0)
            ::close(m_reader);
        m_reader = -1;
    }

    std::optional<QString> nextIncludingKeepAlive()
    {
        // Only a guard against a feeder that hangs: it writes a line every fifth of a second.
        constexpr int kHangMs = VloWait::kChildWaitMs;
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < kHangMs) {
            const int end = m_pending.indexOf('\n');
            if (end >= 0) {
                const QString line = QString::fromUtf8(m_pending.left(end));
                m_pending.remove(0, end + 1);
                return line;
            }
            pollfd readable{m_reader, POLLIN, 0};
            ::poll(&readable, 1, 200);
            char buffer[4096];
            const ssize_t got = ::read(m_reader, buffer, sizeof buffer);
            if (got > 0)
                m_pending.append(buffer, int(got));
            else if (got == 0)
                ::usleep(20000); // no writer yet
        }
        return std::nullopt;
    }

    QTemporaryDir m_folder;
    QString m_fifo;
    QString m_log;
    VloStartedProgram m_feeder;
    int m_reader = -1;
    QByteArray m_pending;
};

// The demo's receiver scripts and class list, read by the code that reads them in the demo, and
// its pens' feeder answering the calls of a lesson.
class TestDemoScript : public QObject
{
    Q_OBJECT

    QString m_dir = qEnvironmentVariable("VLO_DEMO_DIR");

    // Every line of a script, parsed; fails the test at the first line the driver refuses.
    std::vector<ScriptCommand> parsed(const QString& name, QStringList* comments = nullptr)
    {
        std::vector<ScriptCommand> commands;
        std::ifstream in(QDir(m_dir).filePath(name).toStdString());
        if (!in)
            return commands;
        std::string line;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            ScriptCommand command;
            std::string error;
            if (!DriverScript::parse(line, command, error)) {
                QTest::qFail(
                    qPrintable(QStringLiteral("%1 line %2: %3").arg(name).arg(number).arg(error.c_str())),
                    __FILE__, __LINE__);
                return {};
            }
            if (command.kind == ScriptCommand::None && comments && line.rfind("# part ", 0) == 0)
                *comments << QString::fromStdString(line);
            if (command.kind != ScriptCommand::None)
                commands.push_back(command);
        }
        return commands;
    }

    // The non-empty lines of a script file's part `number` after its "# part N" line.
    QStringList writePart(int number) const
    {
        QFile file(QDir(m_dir).filePath("write.script"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        int part = 0;
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.startsWith("# part "))
                ++part;
            else if (part == number && !line.isEmpty())
                lines << line;
        }
        return lines;
    }

    // The answers of vote.script, "0=B" and so on in the order the pens give them.
    QStringList voteAnswers() const
    {
        QFile file(QDir(m_dir).filePath("vote.script"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        for (const QString& line : QString::fromUtf8(file.readAll()).split('\n')) {
            if (line.startsWith("exitvote "))
                return line.split(' ', Qt::SkipEmptyParts).mid(1);
        }
        return {};
    }

private slots:
    // A gateway that reports itself ready once opened, then thirty pens online, nodes 0 to 29.
    void startPlugsAGatewayAndThirtyPens()
    {
        const std::vector<ScriptCommand> commands = parsed("start.script");
        QCOMPARE(int(commands.size()), 4);
        QCOMPARE(commands[0].kind, ScriptCommand::Plug);
        QCOMPARE(DriverScript::openTypeOf(commands[0].numbers.at(0)), 9); // a gateway
        QCOMPARE(commands[1].kind, ScriptCommand::Wait);
        QCOMPARE(commands[2].kind, ScriptCommand::Gateway);
        QCOMPARE(commands[2].numbers.at(0), 1L);
        QCOMPARE(commands[3].kind, ScriptCommand::Online);
        const std::vector<uint8_t> expected = [] {
            std::vector<uint8_t> bytes(60, 0);
            std::fill(bytes.begin(), bytes.begin() + 30, 1);
            return bytes;
        }();
        QVERIFY(commands[3].bytes == expected);
    }

    // Parts of 3 s each in order; every pen of the thirty writes strokes on the paper, nothing
    // waits for a call (the feeder plays a part only while a round runs).
    void writingIsPacedPartsOfStrokes()
    {
        QStringList parts;
        const std::vector<ScriptCommand> commands = parsed("write.script", &parts);
        QVERIFY(!commands.empty());
        QStringList expectedParts;
        for (int i = 1; i <= parts.size(); ++i)
            expectedParts << QStringLiteral("# part %1").arg(i);
        QCOMPARE(parts, expectedParts);
        long sleptMs = 0;
        std::set<long> pens;
        int strokes = 0;
        for (const ScriptCommand& command : commands) {
            switch (command.kind) {
            case ScriptCommand::Sleep:
                sleptMs += command.numbers.at(0);
                break;
            case ScriptCommand::Stroke:
                ++strokes;
                pens.insert(command.numbers.at(0));
                QVERIFY(command.points.size() >= 2);
                for (const auto& point : command.points)
                    QVERIFY(point.first <= 22600 && point.second <= 16650);
                break;
            default:
                QFAIL("only strokes and sleeps");
            }
        }
        QCOMPARE(sleptMs, 3000L * parts.size());
        QCOMPARE(int(pens.size()), 30);
        QCOMPARE(*pens.rbegin(), 29L);
        QVERIFY(strokes >= 30 * 3 * 5);
    }

    // One answer for each of the thirty pens.
    void voteAnswersEveryPen()
    {
        const std::vector<ScriptCommand> commands = parsed("vote.script");
        QCOMPARE(int(commands.size()), 1);
        QCOMPARE(commands[0].kind, ScriptCommand::ExitVote);
        const std::vector<uint8_t>& answers = commands[0].bytes;
        for (int node = 0; node < 60; ++node) {
            if (node < 30)
                QVERIFY2(answers.at(node) >= 'A' && answers.at(node) <= 'D',
                         qPrintable(QString::number(node)));
            else
                QCOMPARE(answers.at(node), uint8_t(0));
        }
    }

    // A driver that opens the FIFO gets the receiver first: a gateway that reports itself ready
    // once opened (without that state the lesson refuses Write and Vote), then the thirty pens.
    void feederPlugsTheReceiver()
    {
        DemoFeeder feeder;
        QVERIFY(feeder.start(m_dir));
        QCOMPARE(feeder.until("online 0-29"), (QStringList{"plug 0x6001", "wait open", "gateway 1"}));
    }

    // A write round: the write state as it starts, the script's parts in order while it runs,
    // the idle state at its end and no stroke after that.
    void feederWritesDuringAWriteRoundOnly()
    {
        DemoFeeder feeder;
        QVERIFY(feeder.start(m_dir));
        feeder.until("online ");
        // Before the round nothing is written.
        QCOMPARE(feeder.duringRounds(3), QStringList());
        feeder.call("send 4");
        QCOMPARE(feeder.next(), QStringLiteral("gateway 3"));
        QCOMPARE(feeder.next(), QStringLiteral("# part 1"));
        QCOMPARE(feeder.until("# part 2"), writePart(1));
        feeder.call("send 5");
        // Part 2 was handed over already (a part at a time): it may play out, then the round ends.
        const QStringList rest = feeder.until("gateway 1");
        QVERIFY2(rest.mid(0, writePart(2).size()) == writePart(2), qPrintable(rest.join('\n')));
        // Longer than a part's pause: the next part would have come.
        QCOMPARE(feeder.duringRounds(20), QStringList());
    }

    // A vote: the answer state while it runs, at each request the answers given by then (more
    // with time, in the script's order); answering again (command 4, then the vote again) is
    // no write round; after its end the idle state and no answers.
    void feederAnswersDuringAVoteOnly()
    {
        DemoFeeder feeder;
        QVERIFY(feeder.start(m_dir));
        feeder.until("online ");
        // A request outside a vote gets nothing (the next call's answer comes first).
        feeder.call("send 2");
        feeder.call("voteMulit 1");
        QCOMPARE(feeder.next(), QStringLiteral("gateway 7"));
        const QStringList script = voteAnswers();
        QCOMPARE(script.size(), 30);
        int given = 0;
        while (given < 3) {
            feeder.call("send 2");
            const QString line = feeder.next();
            QVERIFY2(line.startsWith("exitvote"), qPrintable(line));
            const QStringList answers = line.split(' ', Qt::SkipEmptyParts).mid(1);
            QCOMPARE(answers, script.mid(0, answers.size()));
            QVERIFY(answers.size() >= given);
            given = answers.size();
        }
        feeder.call("send 4");
        feeder.call("voteMulit 1");
        QCOMPARE(feeder.next(), QStringLiteral("gateway 7"));
        feeder.call("send 3");
        QCOMPARE(feeder.next(), QStringLiteral("gateway 1"));
        feeder.call("send 2");
        feeder.call("voteMulit 1");
        QCOMPARE(feeder.next(), QStringLiteral("gateway 7"));
        QCOMPARE(feeder.duringRounds(3), QStringList());
    }

    // The class list imports as thirty named students with the pens' numbers 1 to 30.
    void classListImportsThirtyStudents()
    {
        QTemporaryDir folder;
        VloAppDir::setOverride(folder.path());
        initVloHandle();
        QVERIFY(
            VloImport::instance()->import(QDir(m_dir).filePath("class.csv"), QStringLiteral("Demo class")));
        VloClass* classes = VloClass::instance();
        const int index = classes->classCount() - 1;
        QCOMPARE(classes->className(index), QStringLiteral("Demo class"));
        std::set<sStudentInfo> students;
        QVERIFY(classes->getClassStuInfo(classes->classID(index), students));
        uninitVloHandle();
        VloAppDir::setOverride(QString());

        QCOMPARE(int(students.size()), 30);
        int device = 0;
        for (const sStudentInfo& student : students) {
            QCOMPARE(student.DeviceId, ++device);
            QVERIFY(student.StudentName.find(' ') != std::string::npos);
        }
    }
};

QTEST_GUILESS_MAIN(TestDemoScript)
#include "tst_demoscript.moc"
