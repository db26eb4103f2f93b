#include "ChildHarness.h"

#include <QDirIterator>
#include <QRandomGenerator>
#include <QtTest>

// Garbage on the interaction program's standard input: random bytes, broken and overlong
// commands, bad UTF-8, numbers out of range, paths that leave the application folder. The
// program stays up, still carries out a proper command afterwards, writes nothing outside its
// folder, and ends normally when it is asked to.
class TestChildGarbage : public QObject
{
    Q_OBJECT

    // Every file below a folder, relative to it.
    static QStringList filesBelow(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

private slots:
    void garbageOnStandardInput()
    {
        // The program's folder sits alone in a folder of the test's own, and a second folder
        // beside it is a target the paths below aim at.
        QTemporaryDir outer;
        QVERIFY(outer.isValid());
        ChildHarness child;
        QVERIFY(child.start());
        // After the start-up's own look for a receiver, which would otherwise open it too.
        child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001\nwait open\nonline 0-3"));
        QVERIFY(child.waitForCall(QStringLiteral("open")));
        const QString escape = outer.path() + QStringLiteral("/escaped");
        const QString relativeEscape = QStringLiteral("../../../../../../..") + escape;

        const QStringList commands{
            QStringLiteral("vlo_"),
            QStringLiteral("vlo_vlo_vlo_-"),
            QStringLiteral("vlo_cilf"),
            QStringLiteral("vlo_cilf-"),
            QStringLiteral("vlo_cilf-99999999999999999999999-%1").arg(relativeEscape),
            QStringLiteral("vlo_cilf--1-subject"),
            QStringLiteral("vlo_devcfg-999-999-999-999"),
            QStringLiteral("vlo_devcfg--5-x-y-z"),
            QStringLiteral("vlo_stulist-7"),
            QStringLiteral("vlo_deletetip-x"),
            QStringLiteral("vlo_convertfile-%1").arg(escape),
            QStringLiteral("vlo_convertfile-%1").arg(relativeEscape),
            QStringLiteral("vlo_convertfile-/dev/zero"),
            QStringLiteral("vlo_writerename-0-%1").arg(relativeEscape),
            QStringLiteral("vlo_writerename-99999999999-x-y"),
            QStringLiteral("vlo_voterename-0-%1").arg(relativeEscape),
            QStringLiteral("vlo_ecpvm"),
            QStringLiteral("vlo_cvwpt") + QStringLiteral("vlo_cvwpt").repeated(20),
            QStringLiteral("vlo_sgvm-vlo_cvwpt-vlo_voterename-2-"),
        };
        for (const QString& command : commands) {
            child.command(command);
            QTest::qWait(20);
        }
        // A command of many reads' length, bad UTF-8 and NUL bytes, then seeded random bytes
        // with command words mixed in.
        child.process().write(QByteArray("vlo_cilf-1-") + QByteArray(100000, 'x'));
        child.process().write(QByteArray("vlo_cilf-1-\xff\xfe\xc0\xaf\xed\xa0\x80-", 20) +
                              QByteArray(64, '\0'));
        QRandomGenerator random(20261214);
        const QByteArray words[] = {"vlo_", "vlo_cilf-", "vlo_sgwwm", "vlo_writerename-", "-", "\n", "../"};
        for (int round = 0; round < 200; ++round) {
            QByteArray chunk(int(random.bounded(1, 600)), Qt::Uninitialized);
            for (char& byte : chunk)
                byte = char(random.bounded(256));
            chunk.insert(int(random.bounded(chunk.size())), words[random.bounded(int(std::size(words)))]);
            child.process().write(chunk);
            if (round % 20 == 0)
                child.process().waitForBytesWritten(1000);
        }
        child.process().waitForBytesWritten(5000);
        // Until the program has worked through it all: its replies stop coming.
        QElapsedTimer quiet;
        quiet.start();
        for (int size = -1, waited = 0; waited < 60000 && quiet.elapsed() < 2000; waited += 100) {
            QTest::qWait(100);
            if (child.output().size() != size) {
                size = child.output().size();
                quiet.restart();
            }
        }
        QCOMPARE(child.process().state(), QProcess::Running);

        // Still taking commands: a write round reaches the receiver; then SIGTERM, as the
        // classroom program's close, ends it normally.
        child.command(QStringLiteral("vlo_cilf-0-Maths"));
        QTest::qWait(200);
        const int writeStarts = child.callCount(QStringLiteral("send 4"));
        child.command(QStringLiteral("vlo_sgwwm"));
        QVERIFY(child.waitForCall(QStringLiteral("send 4"), writeStarts + 1));
        child.script(QStringLiteral("stroke 1 1000,1000 1200,1300 1500,1700"));
        QTest::qWait(500);
        child.terminate();
        QVERIFY(child.waitForExit(20000));
        QCOMPARE(child.process().exitStatus(), QProcess::NormalExit);

        QVERIFY2(!QFileInfo::exists(escape), "a path left the application folder");
        QCOMPARE(filesBelow(outer.path()), QStringList());
        for (const QString& file : filesBelow(child.appDir()))
            QVERIFY2(!file.startsWith(QLatin1String("..")), qPrintable(file));
    }
};

QTEST_MAIN(TestChildGarbage)
#include "tst_childgarbage.moc"
