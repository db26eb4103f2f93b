// A process is at work on a request only while it lives: one that has ended, reaped or not, is
// never taken for a busy decoder, however the look at its threads comes out.
#include "DecoderProcesses.h"
#include "VloProcStat.h"
#include "VloWait.h"

#include <QtTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

class TestDecoderProcesses : public QObject
{
    Q_OBJECT

    // A child that spins, or reads its standard input (an empty pipe) as a decoder waiting for its
    // next request does; -1 when it cannot be started.
    static int startChild(bool reads, int* input)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return -1;
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(ends[0], STDIN_FILENO);
            char byte = 0;
            for (;;) {
                if (reads && ::read(STDIN_FILENO, &byte, 1) <= 0)
                    ::_exit(0);
            }
        }
        ::close(ends[0]);
        *input = ends[1];
        return int(pid);
    }

private slots:
    void pendingOnlyWhileAtWork_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::addColumn<QByteArray>("then");
        QTest::addColumn<bool>("pending");
        QTest::newRow("at work") << false << QByteArray() << true;
        QTest::newRow("waiting for a request") << true << QByteArray() << false;
        QTest::newRow("stopped") << false << QByteArray("stop") << false;
        QTest::newRow("ended, not reaped") << false << QByteArray("end") << false;
        QTest::newRow("ended and reaped") << false << QByteArray("reap") << false;
    }
    void pendingOnlyWhileAtWork()
    {
        QFETCH(bool, reads);
        QFETCH(QByteArray, then);
        QFETCH(bool, pending);
        int input = -1;
        const int pid = startChild(reads, &input);
        QVERIFY2(pid > 0, "no child could be started");
        auto end = qScopeGuard([pid, input, &then] {
            ::close(input);
            if (then != "reap") {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        });
        const QString stat = VloProcStat::path(pid, "stat");
        // Settled: reading its input, or on a processor.
        VLO_TRY_VERIFY(reads ? VloProcStat::allThreadsIn(pid, 'S') : VloProcStat::cpuTicks(stat) > 0);
        if (then == "stop") {
            QCOMPARE(::kill(pid, SIGSTOP), 0);
            VLO_TRY_VERIFY(DecoderProcesses::stopped(pid));
        } else if (!then.isEmpty()) {
            QCOMPARE(::kill(pid, SIGKILL), 0);
            VLO_TRY_COMPARE(VloProcStat::fields(stat).value(0), QByteArray("Z"));
            if (then == "reap")
                QCOMPARE(::waitpid(pid, nullptr, 0), pid_t(pid));
        }
        QCOMPARE(DecoderProcesses::replyPending(pid), pending);
    }
};

QTEST_GUILESS_MAIN(TestDecoderProcesses)
#include "tst_decoderprocesses.moc"
