/*
 * Exercises export of a lesson's pictures to a zip archive and import back from one. Trails go in
 * through the save thread, exportTeachFile() turns the image trails into numbered pictures plus a
 * teach.index, and improtTeachFile() unpacks such an archive into a folder of its own and stores
 * one trail for each picture it finds. The results are read from outside, by opening the archive,
 * listing folders and querying the storage over a second connection. The later tests feed
 * hand-made archives with odd index lines, page numbers beyond the limit and entries that point
 * out of the folder.
 */
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloHandle.h"
#include "VloItemJson.h"
#include "VlotechExport2Import.h"
#include "ZipFixture.h"

#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <memory>

using ZipFixture::Entry;

namespace {

// Goes through the program's own writer, so expected trails match stored ones to the byte, number
// format included.
QByteArray imageJson(const QString& name, double x = 10.5, double y = 20.0, int w = 300, int h = 200,
                     int a = 0)
{
    VloItemJson::ImageFields image;
    image.x = x;
    image.y = y;
    image.width = w;
    image.height = h;
    image.angle = a;
    image.path = name;
    return QByteArray::fromStdString(VloItemJson::writeImage(image));
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList listing(const QString& folder)
{
    // Hidden and system entries are listed too, so a leftover of either kind makes a comparison
    // fail. A folder that does not exist gives the same empty list as an empty one.
    return sorted(
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot));
}

// Entry names and contents of an archive, in archive order.
QList<QPair<QString, QByteArray>> readArchive(const QString& path)
{
    QList<QPair<QString, QByteArray>> entries;
    QuaZip zip(path);
    // An archive that cannot be opened yields an empty list, which the comparisons then report.
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Made anew in each round: its destructor closes the entry before goToNextFile() moves on.
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        entries.append(qMakePair(zip.getCurrentFileName(), file.readAll()));
    }
    return entries;
}

} // namespace

class TestTeachFile : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;

    QString teachRes() { return VloDirMgr::instance()->getTeachResPath(); }

    // Returns the full path, or an empty string if the file cannot be opened. The file is closed,
    // and so flushed, when the function returns.
    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_app->file(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(content);
        return path;
    }

    static void hand(int page, int type, const std::string& json)
    {
        // The save thread takes ownership and frees the record, so it must be neither deleted nor
        // touched after the hand-over.
        auto* trail = new tagTrails;
        trail->Trail_Type = type;
        trail->Page_Index = page;
        trail->Trail_Data = json;
        ISyncSaveTrails::instance()->saveNoteTrail(trail);
    }
    static void handImage(int page, const QByteArray& json)
    {
        hand(page, TRAIL_TYPE_IMAGE, json.toStdString());
    }
    static void handStroke(int page)
    {
        hand(page, TRAIL_TYPE_PEN,
             VloItemJson::writePen(QPointF(1.0, 2.0), {QPointF(3.0, 4.0)}, {1.5}, {16}));
    }

    // Every stored trail as "page:type:json", the extraction folder written as <dir>.
    QStringList storedTrails(const QString& folder = QString())
    {
        // The columns are joined in SQL so that a trail is one string to compare: an image of page
        // 3 reads 3:1:{...}, where the 1 is its type.
        KeyedDatabase db(m_app->file(QStringLiteral("storage.dat")), TestAppFolder::kStorageKey);
        QStringList out;
        for (const std::string& row : db.column("select Page_Index || ':' || Trail_Type || ':' || Trail_Data "
                                                "from T_VLO_TRAILS order by Trail_ID")) {
            QString text = QString::fromStdString(row);
            // The folder is made by the import, so expected values cannot name it. Without an
            // argument the paths stay as stored.
            if (!folder.isEmpty())
                text.replace(folder, QStringLiteral("<dir>"));
            out << text;
        }
        return out;
    }

    // The one folder an import made under the teaching-resource folder.
    QString extractionFolder()
    {
        const QStringList folders = QDir(teachRes()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Empty unless there is exactly one folder, so an import that leaves two shows up as a
        // mismatch.
        return folders.size() == 1 ? QDir(teachRes()).filePath(folders.first()) : QString();
    }

    void exportTwoPictures(const QString& archive)
    {
        const QString png = writeFile(QStringLiteral("board.png"), "png bytes");
        const QString jpg = writeFile(QStringLiteral("photo.JPG"), "jpeg bytes");
        // Each page also gets a stroke, which must not find its way into the archive.
        handStroke(1);
        handImage(1, imageJson(png));
        handStroke(2);
        // Every field differs from the imageJson() defaults, so a value swapped or left at its
        // default shows.
        handImage(2, imageJson(jpg, 0.0, 1234.0, 64, 48, 90));
        QCOMPARE(VlotechExport2Import::createObject()->exportTeachFile(archive), 0);
    }

private slots:
    void init()
    {
        // The folder must exist before initVloHandle(), since the storage file lies in it;
        // cleanup() goes the other way and shuts down before the folder is removed.
        m_app = std::make_unique<TestAppFolder>();
        QVERIFY(m_app->isValid());
        initVloHandle();
    }
    void cleanup()
    {
        uninitVloHandle();
        m_app.reset();
    }

    void exportWritesIndexAndPicturesAtTheRoot()
    {
        const QString archive = m_app->file(QStringLiteral("lesson.vlofile"));
        exportTwoPictures(archive);

        const auto entries = readArchive(archive);
        QStringList names;
        for (const auto& entry : entries)
            names << entry.first;
        // Pictures are renamed to a number and keep their extension as written, so photo.JPG
        // becomes 2.JPG, not 2.jpg.
        QCOMPARE(sorted(names), (QStringList{"1.png", "2.JPG", "teach.index"}));
        for (const auto& entry : entries) {
            // An index line is the page, a dash, the item's JSON with the bare picture name in
            // place of the path, and CR LF.
            if (entry.first == QLatin1String("teach.index"))
                QCOMPARE(entry.second, QByteArray("1-{\"Image\":[{\"x\":10.5,\"y\":20.0,\"w\":300,\"h\":200,"
                                                  "\"a\":0,\"n\":\"1.png\"}]}\r\n"
                                                  "2-{\"Image\":[{\"x\":0.0,\"y\":1234.0,\"w\":64,\"h\":48,"
                                                  "\"a\":90,\"n\":\"2.JPG\"}]}\r\n"));
            else
                QCOMPARE(entry.second, entry.first == QLatin1String("1.png") ? QByteArray("png bytes")
                                                                             : QByteArray("jpeg bytes"));
        }
        // Export must leave no working files behind in the teaching-resource folder.
        QCOMPARE(listing(teachRes()), QStringList{});
    }

    void strokesOnlyWritesNoFile()
    {
        handStroke(1);
        handStroke(3);
        const QString archive = m_app->file(QStringLiteral("strokes.vlofile"));
        // Having no picture to export counts as success, code 0, although no archive is written.
        QCOMPARE(VlotechExport2Import::createObject()->exportTeachFile(archive), 0);
        QVERIFY(!QFileInfo::exists(archive));
    }

    void exportFailures_data()
    {
        QTest::addColumn<QString>("archiveName");
        QTest::addColumn<QByteArray>("secondImage");
        QTest::addColumn<int>("code");
        // The word missing is no JSON; exportFailures() turns it into an image whose file was
        // never written.
        QTest::newRow("missing picture") << "lesson.vlofile" << QByteArray("missing") << 5;
        QTest::newRow("item without Image") << "lesson.vlofile" << QByteArray("{\"Picture\":[]}") << 5;
        QTest::newRow("item that is no JSON") << "lesson.vlofile" << QByteArray("{\"Image\":") << 5;
        // a.png is a plain file, so nothing can be created below it.
        QTest::newRow("archive path unusable") << "a.png/lesson.vlofile" << QByteArray() << 1;
    }
    void exportFailures()
    {
        QFETCH(QString, archiveName);
        QFETCH(QByteArray, secondImage);
        QFETCH(int, code);
        // The first picture is good in each row, so the failure comes after there is something to
        // export, and the checks below prove that none of it is left.
        handImage(1, imageJson(writeFile(QStringLiteral("a.png"), "a")));
        if (secondImage == "missing")
            handImage(2, imageJson(m_app->file(QStringLiteral("deleted.png"))));
        else if (!secondImage.isEmpty())
            handImage(2, secondImage);

        const QString archive = m_app->file(archiveName);
        QCOMPARE(VlotechExport2Import::createObject()->exportTeachFile(archive), code);
        QVERIFY(!QFileInfo::exists(archive));
        QCOMPARE(listing(teachRes()), QStringList{});
    }

    void noTeachingResourceFolder()
    {
        // A plain file where the folder belongs: the folder cannot be made.
        writeFile(QStringLiteral("tmpdata"), "not a folder");
        handImage(1, imageJson(writeFile(QStringLiteral("a.png"), "a")));
        const QString archive = m_app->file(QStringLiteral("lesson.vlofile"));
        QCOMPARE(VlotechExport2Import::createObject()->exportTeachFile(archive), 6);
        QVERIFY(!QFileInfo::exists(archive));

        int highest = -5;
        QVERIFY(!VlotechExport2Import::createObject()->improtTeachFile(archive, highest));
        // A failed import must leave the caller's page number alone; -5 is a value no import would
        // give.
        QCOMPARE(highest, -5);
    }

    void exportedLessonImportsAndExportsAgain()
    {
        const QString archive = m_app->file(QStringLiteral("lesson.vlofile"));
        exportTwoPictures(archive);
        // Empties the storage, so the trails read below can come only from the import.
        QVERIFY(IVloStorage::instance()->deleteTrails());

        int highest = 0;
        QVERIFY(VlotechExport2Import::createObject()->improtTeachFile(archive, highest));
        QCOMPARE(highest, 2);
        const QString folder = extractionFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(listing(folder), (QStringList{"1.png", "2.JPG", "teach.index"}));
        // Import stores the full path of the unpacked picture, while the index holds just its
        // name.
        QCOMPARE(
            storedTrails(folder),
            (QStringList{"1:1:" + QString::fromUtf8(imageJson("<dir>/1.png")),
                         "2:1:" + QString::fromUtf8(imageJson("<dir>/2.JPG", 0.0, 1234.0, 64, 48, 90))}));

        const QString again = m_app->file(QStringLiteral("again.vlofile"));
        // The second export must cut those full paths back to names; otherwise teach.index would
        // differ from the first archive's.
        QCOMPARE(VlotechExport2Import::createObject()->exportTeachFile(again), 0);
        const auto first = readArchive(archive);
        const auto second = readArchive(again);
        QCOMPARE(second.size(), first.size());
        for (const auto& entry : second)
            QVERIFY2(first.contains(entry), qPrintable(entry.first));
    }

    void importReadsIndexLines_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<int>("highest");
        QTest::addColumn<QStringList>("trails");

        const QByteArray one = imageJson("1.png");
        // The leading 1 is the trail type; each row puts the page in front.
        const QString stored = "1:" + QString::fromUtf8(imageJson("<dir>/1.png"));
        QTest::newRow("pages 3 and 7")
            << "3-" + one + "\r\n7-" + imageJson("2.png", 1.0, 2.0, 3, 4, 5) + "\r\n"
            << 7
            << QStringList{"3:" + stored,
                           "7:1:" + QString::fromUtf8(imageJson("<dir>/2.png", 1.0, 2.0, 3, 4, 5))};
        // Bare line feeds must part lines as well as CR LF does.
        QTest::newRow("line feeds only") << "2-" + one + "\n4-" + one + "\n"
                                         << 4 << QStringList{"2:" + stored, "4:" + stored};
        // The line for page 5 stores nothing, yet its number still counts towards the highest
        // page.
        QTest::newRow("no valid line") << QByteArray("no dash\r\n\r\n5-not json\r\n") << 5 << QStringList{};
        // The highest page starts at 1, so an empty index still reports one page.
        QTest::newRow("nothing at all") << QByteArray() << 1 << QStringList{};
        // A page that does not parse is taken as 0, which stores the trail but cannot raise the
        // highest page above 1.
        QTest::newRow("page that is no number") << "p-" + one + "\r\n" << 1 << QStringList{"0:" + stored};
        // Kept in 8 bits, 300 would turn into 44. The line also lacks an ending, so the last line
        // must count without one.
        QTest::newRow("page above 255") << "300-" + one << 300 << QStringList{"300:" + stored};
        QTest::newRow("no Image member") << QByteArray("1-{\"Trace\":[{}]}\r\n") << 1 << QStringList{};
        // Both backslash and slash part folders, whatever the platform the import runs on.
        QTest::newRow("name with a folder keeps its file name")
            << "1-" + imageJson("C:\\lesson\\1.png") + "\r\n2-" + imageJson("/old/place/2.png") + "\r\n"
            << 2 << QStringList{"1:" + stored, "2:1:" + QString::fromUtf8(imageJson("<dir>/2.png"))};
        QTest::newRow("picture not in the archive adds nothing")
            << "1-" + imageJson("9.png") + "\r\n2-" + one + "\r\n"
            << 2 << QStringList{"2:" + stored};
        QTest::newRow("missing members keep the earlier line's values")
            << QByteArray("1-{\"Image\":[{\"n\":\"1.png\"}]}\r\n"
                          "2-{\"Image\":[{\"x\":7,\"w\":30,\"h\":2.5,\"n\":\"2.png\"}]}\r\n"
                          "3-{\"Image\":[{\"y\":1.5,\"h\":40,\"a\":\"x\",\"n\":\"1.png\"}]}\r\n")
            << 3
            << QStringList{"1:1:" + QString::fromUtf8(imageJson("<dir>/1.png", 0.0, 0.0, 0, 0, 0)),
                           "2:1:" + QString::fromUtf8(imageJson("<dir>/2.png", 7.0, 0.0, 30, 0, 0)),
                           "3:1:" + QString::fromUtf8(imageJson("<dir>/1.png", 7.0, 1.5, 30, 40, 0))};
    }
    void importReadsIndexLines()
    {
        QFETCH(QByteArray, index);
        QFETCH(int, highest);
        QFETCH(QStringList, trails);
        const QString archive = m_app->file(QStringLiteral("in.vlofile"));
        QVERIFY(ZipFixture::write(archive,
                                  {Entry{"teach.index", index}, Entry{"1.png", "1"}, Entry{"2.png", "2"}}));

        int page = -5;
        QVERIFY(VlotechExport2Import::createObject()->improtTeachFile(archive, page));
        QCOMPARE(page, highest);
        // Rows that store no trail pass whatever the folder is called, since there is no path to
        // replace.
        QCOMPARE(storedTrails(extractionFolder()), trails);
    }

    void pageLimit_data()
    {
        QTest::addColumn<QByteArray>("index");
        QTest::addColumn<bool>("accepted");

        const QByteArray one = imageJson("1.png");
        // 999 is the highest page accepted, the value of kMaxImportPage.
        QTest::newRow("last page") << "2-" + one + "\r\n999-" + one + "\r\n" << true;
        // The good line for page 2 must not be stored either: one page beyond the limit refuses
        // the whole file.
        QTest::newRow("one page beyond, after a good line") << "2-" + one + "\r\n1000-" + one + "\r\n"
                                                            << false;
        // The limit holds for the page number itself, even if the line names no picture.
        QTest::newRow("a billion pages, no picture") << QByteArray("1000000000-{}\r\n") << false;
    }
    // A file naming a page the lesson cannot reach stores nothing and leaves no folder behind.
    void pageLimit()
    {
        QFETCH(QByteArray, index);
        QFETCH(bool, accepted);
        const QString archive = m_app->file(QStringLiteral("pages.vlofile"));
        QVERIFY(ZipFixture::write(archive, {Entry{"teach.index", index}, Entry{"1.png", "1"}}));

        int highest = -5;
        QCOMPARE(VlotechExport2Import::createObject()->improtTeachFile(archive, highest), accepted);
        if (accepted) {
            QCOMPARE(highest, VlotechExport2Import::kMaxImportPage);
            QCOMPARE(storedTrails().size(), 2);
        } else {
            QCOMPARE(highest, -5);
            QCOMPARE(storedTrails(), QStringList{});
            QCOMPARE(listing(teachRes()), QStringList{});
        }
    }

    void importWithoutIndexFails()
    {
        const QString archive = m_app->file(QStringLiteral("noindex.vlofile"));
        QVERIFY(ZipFixture::write(archive, {Entry{"1.png", "1"}}));
        int page = -5;
        QVERIFY(!VlotechExport2Import::createObject()->improtTeachFile(archive, page));
        QCOMPARE(page, -5);

        // The text would be a valid index line, but without a zip around it the import must refuse
        // it.
        const QString notZip = writeFile(QStringLiteral("text.vlofile"), "1-{}\r\n");
        QVERIFY(!VlotechExport2Import::createObject()->improtTeachFile(notZip, page));
        QCOMPARE(storedTrails(), QStringList{});
    }

    void hostileArchiveStaysInItsFolder()
    {
        QTemporaryDir outsideDir;
        const QString outside = outsideDir.path();
        QFile keep(outside + "/keep.txt");
        QVERIFY(keep.open(QIODevice::WriteOnly));
        keep.write("keep");
        keep.close();

        // Two good pictures stand first and last, so an entry that is skipped must not end the
        // unpacking. Between them are paths that climb out, an absolute path, a link to the
        // outside folder, an entry to be written through that link, and one that declares 1 GiB
        // for four bytes of content.
        const QString archive = m_app->file(QStringLiteral("hostile.vlofile"));
        QVERIFY(ZipFixture::write(
            archive, {Entry{"teach.index", "1-" + imageJson("1.png") + "\r\n2-" + imageJson("2.png") +
                                               "\r\n3-" + imageJson("../escape.png") + "\r\n4-" +
                                               imageJson("evil") + "\r\n5-" + imageJson("huge.png") + "\r\n"},
                      Entry{"1.png", "one"}, Entry{"../escape.png", "x"}, Entry{"../../escape.png", "x"},
                      Entry{outside + "/absolute.png", "x"}, ZipFixture::link("evil", outside),
                      Entry{"evil/through-link.png", "x"},
                      Entry{"huge.png", "tiny", 0100644, 1024LL * 1024 * 1024}, Entry{"2.png", "two"}}));
        // Asked for before the listing, because appBefore has to contain the folder for its
        // removal to be checked at the end.
        const QString res = teachRes();
        const QStringList appBefore = listing(m_app->path());

        int highest = 0;
        QVERIFY(VlotechExport2Import::createObject()->improtTeachFile(archive, highest));
        QCOMPARE(highest, 5);
        const QString folder = extractionFolder();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(listing(folder), (QStringList{"1.png", "2.png", "teach.index"}));
        // The import's own folder is the only thing added, so ../escape.png did not land beside
        // it.
        QCOMPARE(listing(teachRes()), QStringList{QFileInfo(folder).fileName()});
        QCOMPARE(listing(m_app->path()), appBefore);
        QCOMPARE(listing(outside), QStringList{"keep.txt"});
        QCOMPARE(storedTrails(folder), (QStringList{"1:1:" + QString::fromUtf8(imageJson("<dir>/1.png")),
                                                    "2:1:" + QString::fromUtf8(imageJson("<dir>/2.png"))}));

        // Shut-down removes the teaching-resource folder and nothing beyond it.
        uninitVloHandle();
        // cleanup() calls uninitVloHandle() once more after this test, so it has to cope with a
        // second call.
        QVERIFY(!QFileInfo::exists(res));
        QCOMPARE(listing(outside), QStringList{"keep.txt"});
        QStringList appAfter = appBefore;
        appAfter.removeOne(QDir(res).dirName());
        QCOMPARE(listing(m_app->path()), appAfter);
    }
};

QTEST_GUILESS_MAIN(TestTeachFile)
#include "tst_syshandle_teachfile.moc"
