#include "VloSingleInstance.h"
#include "VloStartedProgram.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <cstdlib>

namespace {
const char kHoldAndCrash[] = "--hold-and-crash";
}

// One copy at a time, and a copy that crashed never blocks the next start.
class tst_VloSingleInstance : public QObject
{
    Q_OBJECT

private slots:
    void secondHolderIsRefusedUntilTheFirstEnds();
    void segmentOfACrashedCopyIsCleared();

private:
    QString key(const char* name) const
    {
        return QString("tst_VloSingleInstance-%1-%2").arg(name).arg(QCoreApplication::applicationPid());
    }
};

void tst_VloSingleInstance::secondHolderIsRefusedUntilTheFirstEnds()
{
    const QString name = key("second");
    {
        VloSingleInstance first(name);
        QVERIFY(first.acquire());
        VloSingleInstance second(name);
        QVERIFY(!second.acquire());
        // The refused start must not have removed the first copy's segment.
        VloSingleInstance third(name);
        QVERIFY(!third.acquire());
    }
    VloSingleInstance later(name);
    QVERIFY(later.acquire());
}

void tst_VloSingleInstance::segmentOfACrashedCopyIsCleared()
{
    const QString name = key("crash");
    // The copy crashes on purpose, holding the segment.
    VloStartedProgram crashing;
    crashing.expectSignal(SIGABRT);
    crashing.start(QCoreApplication::applicationFilePath(), {kHoldAndCrash, name});
    VLO_VERIFY_ENDS(crashing);
    QSharedMemory leftover(name);
    QVERIFY2(leftover.attach(), "the crashed copy left its segment behind");
    leftover.detach(); // the probe's own step, so re-create the leftover
    crashing.start(QCoreApplication::applicationFilePath(), {kHoldAndCrash, name});
    VLO_VERIFY_ENDS(crashing);

    VloSingleInstance next(name);
    QVERIFY(next.acquire());
}

int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], kHoldAndCrash) == 0) {
        VloSingleInstance held(QString::fromLocal8Bit(argv[2]));
        if (!held.acquire())
            return 1;
        std::abort();
    }
    QCoreApplication app(argc, argv);
    tst_VloSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_VloSingleInstance.moc"
