// A machine check decides from a child's end: only a call that returns true in the child counts
// as answered, and a fault there (as a kernel without a feature makes it) is told, not suffered.
#include "VloMachineCheck.h"

#include <QtTest>

#include <csignal>

namespace {

bool answered()
{
    return true;
}

bool refused()
{
    return false;
}

bool faults()
{
    volatile int* nowhere = nullptr;
    return *nowhere == 0;
}

bool endsBySignal()
{
    ::raise(SIGSYS);
    return true;
}

} // namespace

class TestMachineCheck : public QObject
{
    Q_OBJECT

private slots:
    void childDecides_data()
    {
        QTest::addColumn<void*>("call");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("why");
        QTest::newRow("answered") << reinterpret_cast<void*>(&answered) << true << QString();
        QTest::newRow("refused") << reinterpret_cast<void*>(&refused) << false
                                 << QStringLiteral("ended with exit code 1");
        QTest::newRow("faults") << reinterpret_cast<void*>(&faults) << false
                                << QStringLiteral("ended by signal %1").arg(SIGSEGV);
        QTest::newRow("ended by a signal") << reinterpret_cast<void*>(&endsBySignal) << false
                                           << QStringLiteral("ended by signal %1").arg(SIGSYS);
    }
    void childDecides()
    {
        QFETCH(void*, call);
        QFETCH(bool, answers);
        QFETCH(QString, why);
        QString seen;
        QCOMPARE(VloMachineCheck::answersInChild(reinterpret_cast<bool (*)()>(call), &seen), answers);
        QVERIFY2(seen.startsWith(why), qPrintable(seen));
        // The test's own process goes on as before.
        QCOMPARE(VloMachineCheck::answersInChild(&answered), true);
    }
};

QTEST_GUILESS_MAIN(TestMachineCheck)
#include "tst_machinecheck.moc"
