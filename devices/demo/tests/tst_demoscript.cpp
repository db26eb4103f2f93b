#include "DriverScript.h"
#include "VloAppDir.h"
#include "VloClass.h"
#include "VloHandle.h"
#include "VloImport.h"

#include <QtTest>

#include <fstream>
#include <set>

// The demo's receiver scripts and class list, read by the code that reads them in the demo.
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

private slots:
    // A gateway, then thirty pens online, nodes 0 to 29.
    void startPlugsAGatewayAndThirtyPens()
    {
        const std::vector<ScriptCommand> commands = parsed("start.script");
        QCOMPARE(int(commands.size()), 3);
        QCOMPARE(commands[0].kind, ScriptCommand::Plug);
        QCOMPARE(DriverScript::openTypeOf(commands[0].numbers.at(0)), 9); // a gateway
        QCOMPARE(commands[1].kind, ScriptCommand::Wait);
        QCOMPARE(commands[2].kind, ScriptCommand::Online);
        const std::vector<uint8_t> expected = [] {
            std::vector<uint8_t> bytes(60, 0);
            std::fill(bytes.begin(), bytes.begin() + 30, 1);
            return bytes;
        }();
        QVERIFY(commands[2].bytes == expected);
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
