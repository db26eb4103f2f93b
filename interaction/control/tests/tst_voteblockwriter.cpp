#include "VloInteractionKeys.h"
#include "VloVoteBlockWriter.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSharedMemory>
#include <QtTest>

#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>

namespace {

// While set, every shared-memory key file maps to this key: a key file made anew then meets a
// segment planted under it, as one that reuses the inode of a deleted key file does.
key_t g_forcedKey = 0;

} // namespace

// Qt derives a segment's key from its key file with ftok(); defined in the program, this one
// comes first.
extern "C" __attribute__((visibility("default"))) key_t ftok(const char* path, int id)
{
    if (g_forcedKey && std::strstr(path, "qipc_sharedmemory_"))
        return g_forcedKey;
    using Ftok = key_t (*)(const char*, int);
    static const auto real = reinterpret_cast<Ftok>(dlsym(RTLD_NEXT, "ftok"));
    return real(path, id);
}

namespace {

vote_multi voteOf(const char* title, char firstAnswer)
{
    vote_multi record;
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.title, title);
    record.answers[0][0] = static_cast<uint8_t>(firstAnswer);
    return record;
}

// The title and pen 1's answer of the block as a reader sees it now; empty when there is none.
QPair<QByteArray, char> readBlock()
{
    QSharedMemory reader(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
    if (!reader.attach(QSharedMemory::ReadOnly))
        return {};
    reader.lock();
    vote_multi record;
    std::memcpy(&record, reader.constData(), sizeof record);
    reader.unlock();
    return {QByteArray(record.title), char(record.answers[0][0])};
}

QStringList keyFiles()
{
    return QDir(QDir::tempPath()).entryList({"qipc_sharedmemory_*"}, QDir::Files);
}

} // namespace

class TestVoteBlockWriter : public QObject
{
    Q_OBJECT

private slots:
    void publishes_data();
    void publishes();
};

void TestVoteBlockWriter::publishes_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("published");
    QTest::addColumn<QByteArray>("seen");

    QTest::newRow("nothing under the key") << "" << true << QByteArray("second");
    // The reader keeps its block; the next publication tries again.
    QTest::newRow("a reader still holds the previous block") << "reader" << false << QByteArray("first");
    QTest::newRow("a killed writer's block beside its key file") << "stale" << true << QByteArray("second");
    QTest::newRow("a stale block under the key a new key file gets")
        << "reused" << true << QByteArray("second");
}

void TestVoteBlockWriter::publishes()
{
    QFETCH(QString, before);
    QFETCH(bool, published);
    QFETCH(QByteArray, seen);

    QSharedMemory reader(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
    QString keyFile;
    {
        VloVoteBlockWriter first;
        QVERIFY(first.publish(voteOf("first", 'A')));
        QCOMPARE(readBlock(), qMakePair(QByteArray("first"), 'A'));
        QCOMPARE(keyFiles().size(), 1);
        keyFile = QDir::tempPath() + '/' + keyFiles().first();
        if (before == "reader")
            QVERIFY(reader.attach(QSharedMemory::ReadOnly));
    }
    // The first writer is gone, with its block and key file unless the reader holds them. A
    // segment planted without anybody attached stands for one a killed writer left.
    int planted = -1;
    const auto removePlanted = qScopeGuard([&planted] {
        g_forcedKey = 0;
        if (planted >= 0)
            shmctl(planted, IPC_RMID, nullptr);
    });
    if (before == "stale") {
        QVERIFY(QFile(keyFile).open(QIODevice::WriteOnly));
        planted = shmget(ftok(QFile::encodeName(keyFile).constData(), 'Q'),
                         VloInteractionKeys::kVoteBlockSize, IPC_CREAT | IPC_EXCL | 0600);
    } else if (before == "reused") {
        QVERIFY(keyFiles().isEmpty());
        g_forcedKey = 0x5107e000;
        planted = shmget(g_forcedKey, VloInteractionKeys::kVoteBlockSize, IPC_CREAT | IPC_EXCL | 0600);
    }
    if (!before.isEmpty() && before != "reader")
        QVERIFY2(planted >= 0, strerror(errno));

    {
        VloVoteBlockWriter second;
        QCOMPARE(second.publish(voteOf("second", 'B')), published);
        QCOMPARE(readBlock().first, seen);
    }
    reader.detach();
}

QTEST_MAIN(TestVoteBlockWriter)
#include "tst_voteblockwriter.moc"
