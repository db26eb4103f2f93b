#include "MainWidget.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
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
        QVERIFY(player.waitForFinished(30000));
        QCOMPARE(player.exitStatus(), QProcess::NormalExit);
        QCOMPARE(player.exitCode(), 0);
        QVERIFY(player.readAllStandardOutput().isEmpty());
    }

    // The browser's profile under the home folder, its page console log there from the start.
    void browserProfileUnderHome()
    {
        QTemporaryDir home;
        QProcess player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral(SCRIBEPLAY_PATH), {home.filePath(QStringLiteral("missing.tmp"))});
        QVERIFY(player.waitForStarted(30000));
        const QString profile = home.filePath(QStringLiteral(".cache/vello_player/player_data"));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(profile + QStringLiteral("/web-console.log")).isFile(), 30000);
        // The browser makes the two folders one after the other, the cache when it first needs it.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(profile + QStringLiteral("/data")).isDir(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(profile + QStringLiteral("/cache")).isDir(), 30000);
        player.kill();
        QVERIFY(player.waitForFinished(30000));
    }
};

QTEST_MAIN(TestScribeplay)
#include "tst_scribeplay.moc"
