#include "ConvertEventLog.h"
#include "VloAppDir.h"
#include "VloDirMgr.h"
#include "VloImageConvert.h"
#include "VloWait.h"

#include <QtTest>

// Runs in a folder without the converter program: no conversion can start.
class TestConvertNoStart : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        QVERIFY(!QFileInfo::exists(QCoreApplication::applicationDirPath() + "/vloConvertSvr/vloConvert"));
        VloAppDir::setOverride(m_app.path());
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    // A conversion that never ran converted nothing: it ends as a failure, not as a success
    // with an empty folder, and the busy flag clears.
    void failedStartEndsAsFailure_data()
    {
        QTest::addColumn<bool>("testPaper");
        QTest::newRow("document") << false;
        QTest::newRow("test paper") << true;
    }
    void failedStartEndsAsFailure()
    {
        QFETCH(bool, testPaper);
        QString path = m_app.filePath(QStringLiteral("lesson.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();

        ConvertEventLog log;
        VloImageConvert* convert = VloImageConvert::instance();
        QVERIFY(!(testPaper ? convert->converterTestPaperFile(path) : convert->converterFile(path)));
        VLO_TRY_COMPARE_WITH_TIMEOUT(log.ends, 1, VloWait::kChildWaitMs);
        QCOMPARE(log.events, QStringList({QStringLiteral("end  5 %1").arg(testPaper ? 1 : 0)}));
        QVERIFY(!convert->getNowIsConvert());
        QVERIFY(!convert->getNowIsTestPaperConvert());
    }
};

QTEST_GUILESS_MAIN(TestConvertNoStart)
#include "tst_syshandle_convertnostart.moc"
