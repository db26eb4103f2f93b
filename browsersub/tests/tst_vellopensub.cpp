/*
 * Runs the built program at VELLOPEN_SUB_PATH with argument lists that lack a proper type switch,
 * and checks that it ends without printing anything.
 */
#include "VloStartedProgram.h"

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
        // Without the leading dashes this must count as no type given.
        QTest::newRow("type not as a switch") << QStringList{QStringLiteral("type=renderer")};
    }

    void endsWithoutSubProcessType()
    {
        QFETCH(QStringList, arguments);
        VloStartedProgram process;
        process.start(QStringLiteral(VELLOPEN_SUB_PATH), arguments);
        VLO_VERIFY_ENDS(process);
        // Read after the end, when no more output can arrive.
        QVERIFY(process.readAll().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestVellopenSub)
#include "tst_vellopensub.moc"
