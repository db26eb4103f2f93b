#include <QProcess>
#include <QTest>

// The render process started by hand, not by the browser: it ends at once with 0.
class TestVellopenSub : public QObject
{
    Q_OBJECT
private slots:
    void endsWithoutSubProcessType_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("no arguments") << QStringList();
        QTest::newRow("other switches")
            << QStringList{QStringLiteral("--no-sandbox"), QStringLiteral("--lang=en")};
        QTest::newRow("type not as a switch") << QStringList{QStringLiteral("type=renderer")};
    }

    void endsWithoutSubProcessType()
    {
        QFETCH(QStringList, arguments);
        QProcess process;
        process.start(QStringLiteral(VELLOPEN_SUB_PATH), arguments);
        QVERIFY(process.waitForFinished(20000));
        QCOMPARE(process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(process.exitCode(), 0);
        QVERIFY(process.readAll().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVellopenSub)
#include "tst_vellopensub.moc"
