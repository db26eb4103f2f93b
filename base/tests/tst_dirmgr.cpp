/*
 * Runs the folder manager against a throwaway application folder, so that its settings file and
 * the folders it makes are real files on disk. Each case prepares vellopen.ini or some files, asks
 * the manager for a path, then checks both the returned text and what is left on disk. The manager
 * is a singleton that caches paths, so init builds a new folder, points the application folder at
 * it and drops the old manager before each case.
 */
#include "VloAppDir.h"
#include "VloDirMgr.h"
#include "VloUtility.h"

#include <QtTest>

class TestDirMgr : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_app = nullptr;

    QString app() const { return m_app->path(); }
    QString ini() const { return app() + "/vellopen.ini"; }
    void setSavePath(const QString& value)
    {
        // The settings object writes its changes out when it is destroyed, so the file is on disk
        // once this helper returns.
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue("fileSavePath", value);
    }
    QString savedPath() const { return QSettings(ini(), QSettings::IniFormat).value("fileSavePath").toString(); }
    static void touch(const QString& path, const QByteArray& content = "x")
    {
        // WriteOnly empties a file that already exists. A failed QVERIFY leaves only this helper,
        // not the test that called it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

private slots:
    // Qt Test calls this before each test function and again for each data row, so rows do not
    // share a folder.
    void init()
    {
        m_app = new QTemporaryDir;
        QVERIFY(m_app->isValid());
        // The override must be in place before the manager is next created or asked, or it would
        // work in the folder of the test program.
        VloAppDir::setOverride(m_app->path());
        // Folder paths are cached for the life of the object: start each case afresh.
        Singleton<VloDirMgr>::clear();
    }
    void cleanup()
    {
        VloAppDir::setOverride(QString());
        delete m_app;
        m_app = nullptr;
    }

    // No settings file exists yet. The data root becomes the application folder, and that choice
    // is written back without a trailing slash, while the returned path has one.
    void missingSettingFallsBackToAppFolderAndWritesIt()
    {
        const QString convert = VloDirMgr::instance()->getConvertPath();
        QCOMPARE(convert, app() + "/convert/");
        QVERIFY(QFileInfo(convert).isDir());
        QCOMPARE(savedPath(), app());
    }

    // Only the last level, data, is missing and its parent exists, so the manager creates it and
    // leaves the setting as it was.
    void oneMissingLevelIsCreatedAndKept()
    {
        const QString root = app() + "/data";
        setSavePath(root);
        QCOMPARE(VloDirMgr::instance()->getNoteThumbnailPath(), root + "/notethumbnail/");
        QVERIFY(QFileInfo(root).isDir());
        QCOMPARE(savedPath(), root);
    }

    // A data root whose path holds commas stays the data root, whether the line was written by
    // the program (quoted) or by hand (unquoted), and the setting is not rewritten.
    void dataRootWithCommas_data()
    {
        QTest::addColumn<bool>("byHand");
        QTest::newRow("written by the program") << false;
        QTest::newRow("written by hand") << true;
    }
    void dataRootWithCommas()
    {
        QFETCH(bool, byHand);
        // QSettings reads an unquoted value with commas as a list. Here it would be three items,
        // the text up to "lessons", then "2016" and "spring", and a plain toString() on that list
        // gives an empty string.
        const QString root = app() + "/lessons,2016,spring";
        QVERIFY(QDir().mkpath(root));
        if (byHand)
            touch(ini(), "fileSavePath=" + root.toUtf8() + "\n");
        else
            setSavePath(root);
        // The bytes are taken before the manager first runs, so the comparison at the end shows a
        // rewrite even if the value stayed the same.
        QFile before(ini());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray written = before.readAll();
        before.close();

        QCOMPARE(VloDirMgr::instance()->getConvertPath(), root + "/convert/");
        QVERIFY(QFileInfo(root + "/convert").isDir());
        QFile after(ini());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), written);
    }

    // Both a and a/b are missing, which is one level more than the manager creates. It falls back
    // to the application folder, leaves no half-made a behind and stores the fallback in the
    // settings.
    void twoMissingLevelsFallBackAndRewrite()
    {
        setSavePath(app() + "/a/b");
        QCOMPARE(VloDirMgr::instance()->getTeachResPath(), app() + "/tmpdata/");
        QVERIFY(!QFileInfo::exists(app() + "/a"));
        QCOMPARE(savedPath(), app());
    }

    void cachedFolderIsRecreatedAndKeepsItsText()
    {
        VloDirMgr* mgr = VloDirMgr::instance();
        const QString first = mgr->getConvertPath();
        // The cached text alone is not enough: the folder behind it is gone, so the second call
        // has to create it again and still return the same text.
        QVERIFY(QDir(first).removeRecursively());
        QCOMPARE(mgr->getConvertPath(), first);
        QVERIFY(QFileInfo(first).isDir());
        QCOMPARE(mgr->getTestPaperConvertPath(), first + "testpapet/");
        QVERIFY(QFileInfo(first + "testpapet").isDir());

        // A later change of the data root moves only the uncached conversion folder.
        const QString other = app() + "/other";
        // Only the file changes here. getConvertPath keeps answering from its cache, while
        // getTeachConvertPath reads the setting again and follows it to the other folder.
        setSavePath(other);
        QCOMPARE(mgr->getConvertPath(), first);
        QCOMPARE(mgr->getTeachConvertPath(), other + "/convert/");
    }

    void teachResPathEmptyWhenItCannotBeCreated()
    {
        // The folder cannot be created while a plain file holds its name, and the caller learns
        // this from an empty path.
        touch(app() + "/tmpdata"); // a file where the folder should go
        QCOMPARE(VloDirMgr::instance()->getTeachResPath(), QString());
    }

    // The conversion folder is named after the document's content. A second call for the same
    // document returns the same folder after deleting the plain files in it, but hidden files and
    // subfolders stay.
    void conversionFolderNamedByMd5AndEmptiedOfFiles()
    {
        VloDirMgr* mgr = VloDirMgr::instance();
        const QString doc = app() + "/lesson.pptx";
        touch(doc, "slides");
        const QString md5Expected = getFileMd5(doc);

        // Filled by createConvertDir with the hash it used for the folder name.
        QString md5;
        const QString folder = mgr->createConvertDir(doc, md5);
        QCOMPARE(md5, md5Expected);
        QCOMPARE(folder, mgr->getConvertPath() + md5 + "/");
        touch(folder + "1.jpg");
        touch(folder + ".hidden");
        QVERIFY(QDir(folder).mkdir("sub"));

        QString again;
        QCOMPARE(mgr->createConvertDir(doc, again), folder);
        QVERIFY(!QFileInfo::exists(folder + "1.jpg"));
        QVERIFY(QFileInfo::exists(folder + ".hidden"));
        QVERIFY(QFileInfo(folder + "sub").isDir());

        // fileIsConvert overwrites its argument: the document path goes in and the conversion
        // folder comes out, this time without a trailing slash. A copy is passed so that doc stays
        // usable below.
        QString path = doc;
        QVERIFY(mgr->fileIsConvert(path));
        QCOMPARE(path, mgr->getConvertPath() + md5);

        QString paper;
        QCOMPARE(mgr->createTestPaperConvertDir(doc, paper), mgr->getTestPaperConvertPath() + md5 + "/");
    }

    // Only the text after the last dot counts, so "a.b.pdf" gives "PDF". A name with no dot, or
    // with nothing after its last dot, gives an empty string.
    void suffixUpper_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("two dots") << "a.b.pdf" << "PDF";
        QTest::newRow("mixed case") << "Deck.PpTx" << "PPTX";
        QTest::newRow("no dot") << "README" << "";
        QTest::newRow("trailing dot") << "name." << "";
    }
    void suffixUpper()
    {
        QFETCH(QString, name);
        QFETCH(QString, suffix);
        QCOMPARE(VloDirMgr::instance()->getFileNameSuffixUpper(name), suffix);
    }

    void copyFileRefusesExistingTarget()
    {
        VloDirMgr* mgr = VloDirMgr::instance();
        touch(app() + "/src", "abc");
        QVERIFY(mgr->copyFile(app() + "/src", app() + "/dst"));
        // The target now exists from the call above, so the same copy is refused instead of
        // overwriting it.
        QVERIFY(!mgr->copyFile(app() + "/src", app() + "/dst"));
        QVERIFY(!mgr->copyFile(app() + "/missing", app() + "/dst2"));
    }

    // The second argument says whether the top folder goes as well. Files are deleted at each
    // depth and folders left empty are removed, but a hidden file is kept and so keeps its folder.
    void clearTmpDirEmptiesTree()
    {
        VloDirMgr* mgr = VloDirMgr::instance();
        const QString root = app() + "/tree";
        QVERIFY(QDir().mkpath(root + "/a/b"));
        QVERIFY(QDir().mkpath(root + "/keep"));
        touch(root + "/f1");
        touch(root + "/a/f2");
        touch(root + "/a/b/f3");
        touch(root + "/keep/.hidden");

        mgr->clearTmpDir(root, false);
        QVERIFY(QFileInfo(root).isDir());
        // f1 and the whole a branch are gone. Only keep is left, because it still holds .hidden.
        QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"keep"});
        QVERIFY(QFileInfo::exists(root + "/keep/.hidden"));

        // With the last hidden file removed by hand, nothing holds the tree any more and the root
        // itself can go.
        QVERIFY(QFile::remove(root + "/keep/.hidden"));
        mgr->clearTmpDir(root, true);
        QVERIFY(!QFileInfo::exists(root));

        mgr->clearTmpDir(QString(), true); // an empty path must not mean the current folder
        mgr->clearTmpDir(app() + "/does-not-exist", true);
        QVERIFY(QFileInfo(app()).isDir());
    }

    // Links inside the folder are removed as entries and their targets stay untouched. The root
    // could not disappear if either link were still in it.
    void clearTmpDirNeverFollowsLinks()
    {
        VloDirMgr* mgr = VloDirMgr::instance();
        const QString outside = app() + "/outside";
        QVERIFY(QDir().mkpath(outside));
        touch(outside + "/precious");
        const QString root = app() + "/tmp";
        QVERIFY(QDir().mkpath(root));
        QVERIFY(QFile::link(outside, root + "/link-to-folder"));
        QVERIFY(QFile::link(outside + "/precious", root + "/link-to-file"));

        mgr->clearTmpDir(root, true);
        QVERIFY(!QFileInfo::exists(root));
        QVERIFY(QFileInfo::exists(outside + "/precious"));

        // A link passed as the folder itself is left alone too, also when the path ends with a
        // separator, as the folder manager's own paths do.
        QVERIFY(QFile::link(outside, app() + "/top-link"));
        mgr->clearTmpDir(app() + "/top-link", false);
        QVERIFY(QFileInfo::exists(outside + "/precious"));
        // With a trailing slash the system resolves the link to the folder behind it, so both
        // spellings of the path are tried.
        mgr->clearTmpDir(app() + "/top-link/", true);
        QVERIFY(QFileInfo::exists(outside + "/precious"));
        QVERIFY(QFileInfo(app() + "/top-link").isSymLink());
    }
};

QTEST_GUILESS_MAIN(TestDirMgr)
#include "tst_dirmgr.moc"
