/*
 * Kills a separate writer program with SIGKILL in four rounds and checks the database it leaves
 * behind. The writer prints a line for each finished insert; the test collects these keys, kills
 * the process, then reads the file with the sqlcipher shell. All rounds share one file and one set
 * of keys, so a later kill must not damage what earlier rounds stored.
 */
#include "StorageTestSupport.h"
#include "VloStartedProgram.h"

#include <QCoreApplication>
#include <QSet>
#include <QtTest>

#include <csignal>

// A process killed while it inserts trails leaves a sound file that still holds every trail whose
// insert had returned.
class TestStorageCrash : public QObject
{
    Q_OBJECT

private slots:
    void killedWhileInserting()
    {
        AppDirFixture dir;
        QVERIFY(dir.isValid());
        const QString db = dir.file("storage.dat");
        const QString writer = QCoreApplication::applicationDirPath() + "/tst_trailwriter";
        QSet<QString> returned;
        for (int round = 0; round < 4; ++round) {
            VloStartedProgram process;
            process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // The rounds start their keys at 1, 100001, 200001 and 300001, which keeps them apart
            // for the duplicate check below.
            process.start(writer, {dir.path(), QString::number(round * 100000 + 1)});
            QVERIFY2(process.waitForStarted(VloWait::kChildWaitMs), qPrintable(process.errorString()));
            // Kill at a different point each round, while inserts keep going.
            const int wanted = 15 + round * 23;
            QByteArray out;
            while (out.count('\n') < wanted) {
                QVERIFY2(process.state() == QProcess::Running, "the writer ended by itself");
                process.waitForReadyRead(VloWait::kChildWaitMs);
                out += process.readAllStandardOutput();
            }
            // Killed on purpose, mid-insert.
            process.expectSignal(SIGKILL);
            process.kill();
            VLO_VERIFY_ENDS(process);
            // Lines printed between the last read and the kill still count, so the pipe is
            // drained. A last line without its newline is cut off, since half a number would look
            // like a lost key.
            out += process.readAllStandardOutput();
            // Only complete lines were promised.
            const QList<QByteArray> lines = out.left(out.lastIndexOf('\n') + 1).split('\n');
            for (const QByteArray& line : lines)
                if (!line.isEmpty())
                    returned.insert(QString::fromLatin1(line));
            QVERIFY(returned.size() >= wanted);

            const ShellResult check = runSqlcipher(db, "fimbrask", "PRAGMA integrity_check;");
            QCOMPARE(check.exitCode, 0);
            QCOMPARE(check.out.trimmed(), QStringLiteral("ok"));
            const ShellResult keys = runSqlcipher(db, "fimbrask", "select Trail_Unique from T_VLO_TRAILS;");
            QCOMPARE(keys.exitCode, 0);
            const QStringList stored = keys.lines();
            const QSet<QString> storedSet(stored.begin(), stored.end());
            // Equal sizes mean that no key was stored twice.
            QCOMPARE(storedSet.size(), stored.size());
            // Checked in one direction only: an insert may be committed just before the kill, with
            // its line never printed.
            for (const QString& key : returned)
                QVERIFY2(storedSet.contains(key), qPrintable("lost trail " + key));
        }
    }
};

QTEST_GUILESS_MAIN(TestStorageCrash)
#include "tst_storagecrash.moc"
