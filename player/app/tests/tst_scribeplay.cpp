#include "MainWidget.h"
#include "VloProgramCheck.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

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
        VloStartedProgram player;
        player.start(QStringLiteral(SCRIBEPLAY_PATH), QStringList());
        VLO_VERIFY_ENDS(player);
        QVERIFY(player.readAllStandardOutput().isEmpty());
    }

    // The browser's profile under the home folder, its page console log there from the start; the
    // player still running once it has made them. A player that cannot start (no such platform)
    // fails the checks, naming its status.
    void browserProfileUnderHome_data()
    {
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("ended");
        QTest::newRow("offscreen") << QStringLiteral("offscreen") << QString();
        QTest::newRow("player aborts") << QStringLiteral("vlo-no-such-platform")
                                       << QStringLiteral("ended with signal 6 (Aborted), status 134");
    }
    void browserProfileUnderHome()
    {
        QFETCH(QString, platform);
        QFETCH(QString, ended);
        QTemporaryDir home;
        VloStartedProgram player;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home.path());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        player.setProcessEnvironment(environment);
        player.start(QStringLiteral(SCRIBEPLAY_PATH), {home.filePath(QStringLiteral("missing.tmp"))});
        QVERIFY(player.waitForStarted(VloWait::kChildWaitMs));
        if (!ended.isEmpty()) {
            VLO_TRY_VERIFY_WITH_TIMEOUT(!VloProgramCheck::ended(player).isEmpty(), VloWait::kChildWaitMs);
            const QString report = VloProgramCheck::ended(player);
            QVERIFY2(report.contains(ended), qPrintable(report));
            // The abort is this row's point; the check a test makes fails with that report.
            player.expectSignal(SIGABRT);
            QEXPECT_FAIL("", "the player aborts without a platform", Abort);
            VLO_VERIFY_RUNNING(player);
        }
        const QString profile = home.filePath(QStringLiteral(".cache/vello_player/player_data"));
        VLO_TRY_VERIFY_RUNNING(player, QFileInfo(profile + QStringLiteral("/web-console.log")).isFile());
        VLO_TRY_VERIFY_RUNNING(player, QFileInfo(profile + QStringLiteral("/data")).isDir());
        VLO_TRY_VERIFY_RUNNING(player, QFileInfo(profile + QStringLiteral("/cache")).isDir());
        // Once its window shows the page, the browser keeps the visited links in the profile; the
        // player still runs then.
        VLO_TRY_VERIFY_RUNNING(player, QFileInfo::exists(profile + QStringLiteral("/data/Visited Links")));
        VLO_VERIFY_RUNNING(player);
        // Ended by the test: the kill, not an end of its own before it.
        player.expectSignal(SIGKILL);
        player.kill();
        VLO_VERIFY_ENDS(player);
        QCOMPARE(VloProgramCheck::status(player), QStringLiteral("signal 9 (Killed), status 137"));
    }
};

QTEST_MAIN(TestScribeplay)
#include "tst_scribeplay.moc"
