// How a test sees the end of a program it started: an expected end passes; a crash (at exit too),
// another exit code or a program left running fails the test, naming how it ended and its last
// lines. The failing rows are expected failures, so they show the report without failing here.
#include "VloProgramCheck.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QtTest>

class TestStartedProgram : public QObject
{
    Q_OBJECT

private slots:
    void endIsLookedAt_data()
    {
        // Each script prints "ready" once it is ready for what the test does next.
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("report");
        const QString waits = QStringLiteral("while :; do sleep 0.05; done");
        QTest::newRow("exits normally") << QStringLiteral("echo ready") << "ends" << QString();
        QTest::newRow("asked to close, closes")
            << QStringLiteral("trap 'exit 0' TERM; echo ready; ") + waits << "closes" << QString();
        QTest::newRow("killed on purpose") << QStringLiteral("echo ready; ") + waits << "kill" << QString();
        QTest::newRow("ended before the end of the test")
            << QStringLiteral("echo ready") << "unchecked" << QString();
        QTest::newRow("crashes at exit")
            << QStringLiteral("echo ready; echo last words; kill -SEGV $$") << "ends"
            << QStringLiteral("ended with signal 11 (Segmentation fault), status 139");
        QTest::newRow("crashes at exit, unchecked by the test")
            << QStringLiteral("echo ready; echo last words; kill -SEGV $$") << "unchecked"
            << QStringLiteral("ended with signal 11 (Segmentation fault), status 139");
        QTest::newRow("asked to close, crashes")
            << QStringLiteral("trap 'echo last words; kill -ABRT $$' TERM; echo ready; ") + waits << "closes"
            << QStringLiteral("ended with signal 6 (Aborted), status 134");
        QTest::newRow("exits with another code") << QStringLiteral("echo ready; echo last words; exit 3")
                                                 << "ends" << QStringLiteral("ended with exit code 3");
        QTest::newRow("crashes, then started again unchecked")
            << QStringLiteral("echo ready; echo last words; kill -SEGV $$") << "restarted"
            << QStringLiteral("ended with signal 11 (Segmentation fault), status 139");
        QTest::newRow("left running") << QStringLiteral("echo ready; ") + waits << "unchecked"
                                      << QStringLiteral("still runs at the end of the test");
    }
    void endIsLookedAt()
    {
        QFETCH(QString, script);
        QFETCH(QString, ending);
        QFETCH(QString, report);
        VloStartedProgram program;
        program.start(QStringLiteral("sh"), {QStringLiteral("-c"), script});
        QVERIFY(program.waitForStarted(VloWait::kChildWaitMs));
        VLO_TRY_VERIFY_WITH_TIMEOUT(program.peek(5) == "ready", VloWait::kChildWaitMs);
        if (!report.isEmpty()) {
            // A script that ends by itself is looked at once it has: "ready" comes before its end,
            // however long a busy machine takes to get there.
            if (ending != QLatin1String("closes") && !report.startsWith(QLatin1String("still runs")))
                VLO_TRY_VERIFY_WITH_TIMEOUT(!VloProgramCheck::ended(program).isEmpty(),
                                            VloWait::kChildWaitMs);
            if (ending != QLatin1String("closes")) {
                const QString seen = program.unexpectedEnd();
                QVERIFY2(seen.contains(report), qPrintable(seen));
                qInfo("the report: %s", qPrintable(seen));
                QVERIFY2(ending == QLatin1String("unchecked") || seen.contains(QLatin1String("last words")),
                         qPrintable(seen));
            }
            // The check fails with that report: in VLO_VERIFY_* below, or when the program goes.
            QEXPECT_FAIL("", "the program does not end as expected", Continue);
        }
        if (ending == QLatin1String("ends")) {
            VLO_VERIFY_ENDS(program);
        } else if (ending == QLatin1String("closes")) {
            VLO_VERIFY_CLOSES(program);
        } else if (ending == QLatin1String("restarted")) {
            // The earlier run's end is checked as the next run starts; the next one ends well.
            program.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
            QVERIFY(program.waitForStarted(VloWait::kChildWaitMs));
            VLO_VERIFY_ENDS(program);
        } else if (ending == QLatin1String("kill")) {
            program.killOnPurpose();
        } else if (report.isEmpty()) {
            VLO_TRY_VERIFY_WITH_TIMEOUT(!VloProgramCheck::ended(program).isEmpty(), VloWait::kChildWaitMs);
        }
    }
};

QTEST_GUILESS_MAIN(TestStartedProgram)
#include "tst_startedprogram.moc"
