// The write result of a round waits for every file of the round, not for the writer's queue to
// run empty; when the program ends, the results still waiting go out as their files come, or at
// the end's bound, each once.
#include "HandWriteDataAsyncSave.h"
#include "HandwritingDiskStall.h"
#include "StdoutCapture.h"
#include "VloAppDir.h"
#include "VloHandwritingPath.h"
#include "VloLog.h"
#include "VloTestLog.h"
#include "VloWait.h"
#include "VloWriteResultSender.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const std::string kPage = "{\"Trace\":[[{\"x\":120,\"y\":3400},{\"x\":125,\"y\":3390}]]}";

// An end's bound that runs out while the disk holds a file.
constexpr int kStalledEndMs = 50;

HandWriteDataAsyncSave* writer()
{
    return HandWriteDataAsyncSave::instance();
}

} // namespace

class TestWriteResultSender : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void resultWaitsForTheWholeRound();
    void endingSendsEachWaitingResultOnce_data();
    void endingSendsEachWaitingResultOnce();
    void endingWithNothingWaitingIsDoneAtOnce();

private:
    QString logText() const;
    QString pathOf(int knowledgeId, int deviceId) const
    {
        return VloHandwritingPath::filePath(m_appDir.path(), knowledgeId, deviceId);
    }

    QTemporaryDir m_logDir;
    QTemporaryDir m_appDir;
};

void TestWriteResultSender::initTestCase()
{
    std::signal(SIGPIPE, SIG_IGN);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QVERIFY(VloTestLog::intoFile(m_logDir.path(), QStringLiteral("logs/child.log")));
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
}

void TestWriteResultSender::cleanup()
{
    HandwritingDiskStall::release();
    writer()->uninit();
}

QString TestWriteResultSender::logText() const
{
    QFile file(m_logDir.filePath(QStringLiteral("logs/child.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

void TestWriteResultSender::resultWaitsForTheWholeRound()
{
    StdoutCapture output;
    VloWriteResultSender sender;
    QString replies;
    // A round before: the sender listens to the writer from then on.
    writer()->addTask(1, 1, 1, kPage);
    sender.add(1, QStringLiteral("[first]"));
    VLO_TRY_VERIFY_WITH_TIMEOUT((replies += QString::fromUtf8(output.take())).contains("[first]"),
                                VloWait::kWaitMs);

    // The round's first file is written before its second is queued, as a small pen's file is
    // while a large pen's text is still being built.
    writer()->addTask(2, 1, 1, kPage);
    QCOMPARE(writer()->waitForKnowledgePoint(2, VloWait::kWaitMs), QStringList{});
    HandwritingDiskStall::stall(2);
    writer()->addTask(2, 2, 1, kPage);
    sender.add(2, QStringLiteral("[second]"));
    VLO_TRY_COMPARE_WITH_TIMEOUT(HandwritingDiskStall::held(), 1, VloWait::kWaitMs);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    replies += QString::fromUtf8(output.take());
    QVERIFY2(!replies.contains("[second]"), "the result went out before pen 2's file");

    HandwritingDiskStall::release();
    VLO_TRY_VERIFY_WITH_TIMEOUT((replies += QString::fromUtf8(output.take())).contains("[second]"),
                                VloWait::kWaitMs);
    QVERIFY(QFile::exists(pathOf(2, 2)));
    QCOMPARE(replies, QStringLiteral("[first][second]"));
    QVERIFY2(!logText().contains(QStringLiteral("reported without")), qPrintable(logText()));
}

void TestWriteResultSender::endingSendsEachWaitingResultOnce_data()
{
    QTest::addColumn<bool>("diskComesBack");
    QTest::newRow("files come within the end's bound") << true;
    QTest::newRow("disk stalled past the end's bound") << false;
}

void TestWriteResultSender::endingSendsEachWaitingResultOnce()
{
    QFETCH(bool, diskComesBack);
    StdoutCapture output;
    VloWriteResultSender sender;
    QSignalSpy allSent(&sender, &VloWriteResultSender::sigAllSent);
    HandwritingDiskStall::stall(2);
    for (int knowledgeId : {3, 4}) {
        writer()->addTask(knowledgeId, 1, 1, kPage);
        writer()->addTask(knowledgeId, 2, 1, kPage);
        sender.add(knowledgeId, QStringLiteral("[%1]").arg(knowledgeId));
    }
    VLO_TRY_VERIFY_WITH_TIMEOUT(HandwritingDiskStall::held() >= 1, VloWait::kWaitMs);
    QCoreApplication::processEvents();
    QCOMPARE(QString::fromUtf8(output.take()), QString());

    // The end does not send before the files: it returns at once and waits for them, or for
    // its bound.
    sender.sendAllBy(QDeadlineTimer(diskComesBack ? VloWait::kWaitMs : kStalledEndMs));
    QCOMPARE(QString::fromUtf8(output.take()), QString());
    QCOMPARE(allSent.count(), 0);
    if (diskComesBack)
        HandwritingDiskStall::release();
    QString replies;
    VLO_TRY_VERIFY_WITH_TIMEOUT((replies += QString::fromUtf8(output.take())) == QStringLiteral("[3][4]"),
                                VloWait::kWaitMs);
    QCOMPARE(allSent.count(), 1);
    for (int knowledgeId : {3, 4}) {
        const bool reported =
            logText().contains(QStringLiteral("knowledge point %1 reported without its handwriting file %2")
                                   .arg(knowledgeId)
                                   .arg(pathOf(knowledgeId, 2)));
        QCOMPARE(reported, !diskComesBack);
        if (diskComesBack)
            QVERIFY(QFile::exists(pathOf(knowledgeId, 2)));
    }

    // The files that come later send nothing more.
    HandwritingDiskStall::release();
    QCOMPARE(writer()->waitForKnowledgePoint(4, VloWait::kWaitMs), QStringList{});
    QCOMPARE(writer()->waitForKnowledgePoint(3, VloWait::kWaitMs), QStringList{});
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(QString::fromUtf8(output.take()), QString());
    QCOMPARE(allSent.count(), 1);
}

void TestWriteResultSender::endingWithNothingWaitingIsDoneAtOnce()
{
    VloWriteResultSender sender;
    QSignalSpy allSent(&sender, &VloWriteResultSender::sigAllSent);
    sender.sendAllBy(QDeadlineTimer(VloWait::kWaitMs));
    QCOMPARE(allSent.count(), 1);
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The test reads the replies from standard output: its own log goes to a copy made before.
    QStringList arguments = app.arguments();
    if (!arguments.contains(QStringLiteral("-o")))
        arguments << QStringLiteral("-o") << QStringLiteral("/proc/self/fd/%1,txt").arg(::dup(STDOUT_FILENO));
    TestWriteResultSender test;
    return QTest::qExec(&test, arguments);
}

#include "tst_writeresultsender.moc"
