#include "MainWidget.h"

#include <QProcess>
#include <QtTest>

class TestScribeplay : public QObject
{
    Q_OBJECT

private slots:
    void windowGeometry_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("window");
        QTest::newRow("wide screen") << QRect(0, 0, 1920, 1040) << QRect(577, 0, 766, 1040);
        QTest::newRow("upright screen") << QRect(0, 0, 1000, 1400) << QRect(0, 21, 1000, 1357);
    }
    void windowGeometry()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, window);
        QCOMPARE(MainWidget::windowGeometry(available), window);
    }

    void withoutAFileItEndsAtOnce()
    {
        QProcess player;
        player.start(QStringLiteral(SCRIBEPLAY_PATH), QStringList());
        QVERIFY(player.waitForFinished(10000));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(player.readAllStandardOutput().isEmpty());
    }
};

QTEST_MAIN(TestScribeplay)
#include "tst_scribeplay.moc"
