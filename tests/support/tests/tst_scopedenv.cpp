// A variable set for a scope comes back as it was: its value, set but empty, or not set at all.
#include "VloScopedEnv.h"

#include <QtTest>

namespace {
const char kName[] = "VLO_SCOPED_ENV_TEST";
}

class TestScopedEnv : public QObject
{
    Q_OBJECT

private slots:
    void earlierStateComesBack_data()
    {
        QTest::addColumn<bool>("wasSet");
        QTest::addColumn<QByteArray>("earlier");
        QTest::newRow("unset") << false << QByteArray();
        QTest::newRow("set but empty") << true << QByteArray();
        QTest::newRow("set") << true << QByteArray("4000");
    }

    void earlierStateComesBack()
    {
        QFETCH(bool, wasSet);
        QFETCH(QByteArray, earlier);
        if (wasSet)
            qputenv(kName, earlier);
        else
            qunsetenv(kName);
        {
            const VloScopedEnv scoped(kName, "1");
            QCOMPARE(qgetenv(kName), QByteArray("1"));
        }
        QCOMPARE(qEnvironmentVariableIsSet(kName), wasSet);
        QCOMPARE(qgetenv(kName), earlier);
        qunsetenv(kName);
    }
};

QTEST_GUILESS_MAIN(TestScopedEnv)
#include "tst_scopedenv.moc"
