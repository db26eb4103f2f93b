/*
 * Builds small archives with ZipFixture, unpacks them with VloSafeUnzip::extract and checks both
 * the returned list and what is really on disk. The target folder and a neighbouring folder sit
 * under one temporary base, so a file written beside the target is noticed. A table checks
 * isPlainName by itself, one name per row.
 */
#include "VloSafeUnzip.h"
#include "ZipFixture.h"

#include <QtTest>

using ZipFixture::Entry;

class TestSafeUnzip : public QObject
{
    Q_OBJECT

    static QStringList listing(const QString& folder)
    {
        // System brings in fifos and links whose target is missing, Hidden names with a leading
        // dot; without them such leftovers would go unseen.
        QStringList names =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        names.sort();
        return names;
    }

private slots:
    void onlyPlainRootFilesAreWritten()
    {
        QTemporaryDir base;
        QVERIFY(base.isValid());
        QDir(base.path()).mkdir("outside");
        QDir(base.path()).mkdir("into");
        const QString outside = base.filePath("outside");
        const QString into = base.filePath("into");
        const QString archive = base.filePath("hostile.zip");

        // Only teach.index, the first 1.png and 2.jpg may come out. The last number is the
        // declared size: huge.png claims 1 GiB for four bytes, liar.png 3 for 21. Also a..b.png is
        // left out, although its dots do not climb to a parent.
        QVERIFY(ZipFixture::write(
            archive,
            {Entry{"teach.index", "1-{}\r\n"}, Entry{"../escape.png", "x"},
             Entry{outside + "/absolute.png", "x"}, Entry{"sub/nested.png", "x"},
             Entry{"..\\backslash.png", "x"}, ZipFixture::link("evil", outside),
             Entry{"evil/through-link.png", "x"}, Entry{"folder/", QByteArray(), 040755},
             Entry{"fifo", QByteArray(), 010644}, Entry{"huge.png", "tiny", 0100644, 1024LL * 1024 * 1024},
             Entry{"liar.png", "more than three bytes", 0100644, 3}, Entry{"1.png", "first"},
             Entry{"1.png", "second"}, Entry{"a..b.png", "x"}, Entry{"tab\tname.png", "x"},
             Entry{"2.jpg", "picture"}}));

        QStringList written;
        QVERIFY(VloSafeUnzip::extract(archive, into, &written));
        // The list follows the archive's order, while the folder listing is sorted by name.
        QCOMPARE(written, (QStringList{"teach.index", "1.png", "2.jpg"}));
        QCOMPARE(listing(into), (QStringList{"1.png", "2.jpg", "teach.index"}));
        QCOMPARE(listing(outside), QStringList{});
        QCOMPARE(listing(base.path()), (QStringList{"hostile.zip", "into", "outside"}));

        QFile first(into + "/1.png");
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), QByteArray("first"));
        QVERIFY(!QFileInfo(into + "/1.png").isSymLink());
    }

    void existingLinkInTheFolderIsNotWrittenThrough()
    {
        QTemporaryDir base;
        QDir(base.path()).mkdir("outside");
        QDir(base.path()).mkdir("into");
        // The link points at a file that does not exist, so a write through it would create
        // victim.png and show up in the last check. The entry is skipped, yet extract still
        // returns true.
        const QString victim = base.filePath("outside/victim.png");
        QVERIFY(QFile::link(victim, base.filePath("into/1.png")));
        const QString archive = base.filePath("a.zip");
        QVERIFY(ZipFixture::write(archive, {Entry{"1.png", "payload"}}));

        QStringList written;
        QVERIFY(VloSafeUnzip::extract(archive, base.filePath("into"), &written));
        QVERIFY(written.isEmpty());
        QVERIFY(!QFileInfo::exists(victim));
    }

    void notAnArchiveFails()
    {
        QTemporaryDir base;
        const QString archive = base.filePath("plain.vlofile");
        QFile file(archive);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("1-{\"Image\":[]}\r\n");
        // Closed first, so that extract finds the text on disk and refuses it for its content, not
        // for being empty.
        file.close();
        QVERIFY(!VloSafeUnzip::extract(archive, base.path()));
        QVERIFY(!VloSafeUnzip::extract(base.filePath("missing.vlofile"), base.path()));
    }

    void plainNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("picture") << "12.png" << true;
        QTest::newRow("index") << "teach.index" << true;
        QTest::newRow("unicode") << QString::fromUtf8("图.png") << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("parent") << "../x" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("folder") << "a/b" << false;
        // A backslash is refused too, although Unix file systems take it as an ordinary character
        // in a name.
        QTest::newRow("backslash") << "a\\b" << false;
        QTest::newRow("line feed") << "a\nb" << false;
    }
    void plainNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(VloSafeUnzip::isPlainName(name), plain);
    }
};

QTEST_GUILESS_MAIN(TestSafeUnzip)
#include "tst_syshandle_safeunzip.moc"
