/*
 * Builds malformed, oversized and misleading input files and runs the program's own readers on
 * them, row by row. The helpers at the top craft raw zip entries, pictures and index lines. Each
 * test then writes its file into the "input" folder, calls the reader and compares the result with
 * the row's expected values. The services start once and keep their state between rows, so the
 * tests compare against counts and folder lists taken just before each call. After every row,
 * cleanup checks that nothing appeared beside the two folders the test made.
 */
#include "ISyncSaveTrails.h"
#include "IVloFileOperation.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VideoDraw.h"
#include "VloAppDir.h"
#include "VloClass.h"
#include "VloClassMainWindow.h"
#include "VloDirMgr.h"
#include "VloFileChooser.h"
#include "VloHandle.h"
#include "VloHandwritingPath.h"
#include "VloImport.h"
#include "VloItemJson.h"
#include "VloLessonPages.h"
#include "VloSysTipWidget.h"
#include "VloTeachFiles.h"
#include "VloWait.h"
#include "XlsxWriter.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QtTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>
#include <zlib.h>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// One entry of a crafted teaching file. Names are raw bytes (no encoding is applied), so a
// name may be bad UTF-8; "<outside>" in a name or a link target stands for the folder beside the
// application folder.
struct Crafted
{
    QByteArray name;
    // For an entry whose mode says symbolic link, these bytes are the link's target path, not file
    // contents.
    QByteArray data;
    // File type and permissions as Unix stores them: 0100644 is a plain file, and rows pass
    // 0120777 for a link and 040755 for a folder.
    quint32 unixMode = 0100644;
    // The uncompressed size the archive declares; -1 for the real one.
    qint64 declaredSize = -1;
    // Megabytes of zeros deflated after the data: a bomb that inflates beyond its declared size.
    int zeroMegabytes = 0;
};
using CraftedList = QList<Crafted>;

// Compresses the entry's data and its extra zeros into one stream. The crc and size handed back
// cover all the uncompressed bytes, zeros included, because writeCrafted stores the result raw and
// the zip library then computes neither.
QByteArray rawDeflate(const Crafted& entry, quint32& crc, qint64& size)
{
    z_stream stream{};
    // Negative window bits give a bare deflate stream without the zlib header and trailer, which
    // is the form a zip entry holds.
    deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray chunk(1 << 16, '\0');
    crc = crc32(0, nullptr, 0);
    size = 0;
    auto feed = [&](const QByteArray& in, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData()));
        stream.avail_in = static_cast<uInt>(in.size());
        // The closing call passes an empty QByteArray, whose constData() is still not null. That
        // matters because crc32 given a null pointer returns its start value and would lose the
        // sum so far.
        crc = crc32(crc, reinterpret_cast<const Bytef*>(in.constData()), static_cast<uInt>(in.size()));
        size += in.size();
        // A full output chunk means deflate may hold more output, so it is called again until it
        // leaves room in the chunk.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(chunk.data());
            stream.avail_out = static_cast<uInt>(chunk.size());
            deflate(&stream, flush);
            out.append(chunk.constData(), chunk.size() - static_cast<int>(stream.avail_out));
        } while (stream.avail_out == 0);
    };
    feed(entry.data, Z_NO_FLUSH);
    // One block of 1 MiB is fed again and again, so a 300 MiB entry never needs 300 MiB of memory
    // here.
    const QByteArray zeros(1 << 20, '\0');
    for (int i = 0; i < entry.zeroMegabytes; ++i)
        feed(zeros, Z_NO_FLUSH);
    feed(QByteArray(), Z_FINISH);
    deflateEnd(&stream);
    return out;
}

// Writes the entries in list order and returns false at the first one that fails. Order matters to
// rows where a link must come before the entry that would be written through it.
bool writeCrafted(const QString& path, const CraftedList& entries)
{
    QuaZip zip(path);
    // Latin-1 maps each byte to the character of the same value and back, so with fromLatin1 below
    // the name's bytes reach the archive unchanged, even when they are not UTF-8.
    zip.setFileNameCodec("ISO-8859-1");
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const Crafted& entry : entries) {
        QuaZipNewInfo info(QString::fromLatin1(entry.name));
        // The upper 16 bits of the external attributes carry the Unix mode, so 0100644 (0x81A4)
        // becomes 0x81A40000.
        info.externalAttr = entry.unixMode << 16;
        quint32 crc = 0;
        qint64 size = 0;
        const QByteArray deflated = rawDeflate(entry, crc, size);
        info.uncompressedSize = static_cast<ulong>(entry.declaredSize < 0 ? size : entry.declaredSize);
        QuaZipFile file(&zip);
        // The final true selects raw mode: the bytes are taken as already compressed, and the crc
        // and declared size are stored as given. This is what lets an entry state a size that its
        // data does not have.
        if (!file.open(QIODevice::WriteOnly, info, nullptr, crc, Z_DEFLATED, Z_BEST_COMPRESSION, true))
            return false;
        file.write(deflated);
        file.close();
        if (file.getZipError() != ZIP_OK)
            return false;
    }
    // Closing writes the archive's central directory, so a failure there shows only in the error
    // code read afterwards.
    zip.close();
    return zip.getZipError() == ZIP_OK;
}

QByteArray pictureBytes(const QSize& size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return buffer.data();
}

// A PNG whose header claims a picture of side x side pixels; the data is a few bytes.
QByteArray pictureBomb(quint32 side)
{
    // A PNG chunk is length, type, data and checksum. The length counts the data alone while the
    // checksum covers type and data. QDataStream writes big-endian by default, as PNG requires.
    auto chunk = [](const QByteArray& type, const QByteArray& data) {
        QByteArray out;
        QDataStream(&out, QIODevice::WriteOnly) << quint32(data.size());
        const QByteArray body = type + data;
        QByteArray crc;
        QDataStream(&crc, QIODevice::WriteOnly)
            << quint32(crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size())));
        return out + body + crc;
    };
    // Width, height, then 8 bits per channel and colour type 2 (RGB). With a side of 60000 that
    // claims 3,600,000,000 pixels, or 10.8 GB at three bytes each.
    QByteArray header;
    QDataStream(&header, QIODevice::WriteOnly)
        << side << side << quint8(8) << quint8(2) << quint8(0) << quint8(0) << quint8(0);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) +
           chunk("IDAT", QByteArray::fromHex("789c636000000001000001")) + chunk("IEND", QByteArray());
}

// The index line of one picture item on a page.
QByteArray indexLine(const QByteArray& page, const QByteArray& pictureName)
{
    VloItemJson::ImageFields image;
    image.width = 300;
    image.height = 200;
    // A placeholder goes through the JSON writer and is swapped for the real name afterwards as
    // bytes, since a name that is bad UTF-8 would not survive a QString. The name is not escaped,
    // so it must contain no quote or backslash.
    image.path = QStringLiteral("@");
    QByteArray json = QByteArray::fromStdString(VloItemJson::writeImage(image));
    json.replace("\"@\"", "\"" + pictureName + "\"");
    return page + '-' + json + "\r\n";
}

// Standard error, where the services log, collected into a file while it lives.
class StderrCapture
{
public:
    // Works on the descriptor rather than the stream, so text written straight to descriptor 2 is
    // caught too. The flush first sends text buffered earlier to the real standard error.
    explicit StderrCapture(const QString& path) : m_path(path)
    {
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { restore(); }
    // Ends the capture before reading, because text still buffered reaches the file only through
    // the flush in restore(). Whatever is logged after this call goes to the real standard error
    // again.
    QString text()
    {
        restore();
        QFile file(m_path);
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll());
    }

private:
    // Runs from both text() and the destructor; the -1 set at the end makes the second call do
    // nothing.
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QString m_path;
    int m_saved = -1;
};

} // namespace

// Lets a CraftedList be a test data column. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(CraftedList)

// Class lists, handwriting files and teaching files crafted to attack, read by the code the
// classroom program reads them with: nothing crashes or hangs, what is stored stays within the
// limits, and nothing is written outside the application folder.
class TestHostileFiles : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_outer;
    QString m_app;
    // The teaching-resource folder an import used; shut-down removes it.
    QString m_teachRes;
    // Set by teachingFile but released in cleanup, which also runs when a failed check has
    // returned from the test early.
    QScopedPointer<VloClassMainWindow> m_window;

    // System makes FIFOs and broken links show up as well, and links to folders are listed but not
    // entered. The result is sorted because the iterator promises no order and callers compare
    // whole lists.
    static QStringList filesBelow(const QString& folder)
    {
        QStringList files;
        QDirIterator it(folder, QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(folder).relativeFilePath(it.next());
        files.sort();
        return files;
    }

    // Everything below the test's folder but the teaching-resource folder's contents.
    QStringList filesOutsideTeachRes() const
    {
        // The closing slash keeps the folder's own entry in the list, and also any neighbour whose
        // name merely starts the same way.
        const QString teachRes = QDir(m_outer->path()).relativeFilePath(m_teachRes) + '/';
        QStringList files;
        for (const QString& file : filesBelow(m_outer->path())) {
            if (!file.startsWith(teachRes))
                files << file;
        }
        return files;
    }

    // Creates missing parent folders, then fails the running test if the file cannot be opened or
    // takes fewer bytes. The check macros return from this helper only, not from its caller.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

private slots:
    // The application folder is the only thing in a folder of the test's own; the crafted input
    // files lie in a second folder beside it. The services start once, as in the programs.
    void initTestCase()
    {
        m_outer.reset(new QTemporaryDir);
        QVERIFY(m_outer->isValid());
        m_app = m_outer->filePath("app");
        QVERIFY(QDir().mkpath(m_app));
        QVERIFY(QDir().mkpath(m_outer->filePath("input")));
        // The folder is set before initVloHandle runs, so start-up already happens with the test's
        // folder in place.
        VloAppDir::setOverride(m_app);
        QCOMPARE(initVloHandle(), 0);
    }
    void cleanup()
    {
        VloFileChooser::setAnswerer({});
        // Tips left on screen would be counted with those of the next row, which expects exactly
        // one.
        for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
            delete tip;
        if (m_window) {
            // The trails still waiting must come down to 0 before the window is destroyed.
            VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
            m_window.reset();
        }
        QCOMPARE(QDir(m_outer->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"app", "input"}));
        // The crafted names that try to leave their folder contain "escaped", so any path with
        // that word shows that such a name was used on disk.
        for (const QString& file : filesBelow(m_app))
            QVERIFY2(!file.contains(QLatin1String("escaped")), qPrintable(file));
    }
    // Shut-down removes what the imports unpacked.
    void cleanupTestCase()
    {
        uninitVloHandle();
        VloAppDir::setOverride(QString());
        // Empty when no teachingFile row ran, for example when only another test was chosen on the
        // command line.
        if (!m_teachRes.isEmpty())
            QVERIFY2(!QFileInfo::exists(m_teachRes), qPrintable(m_teachRes));
        QCOMPARE(QDir(m_outer->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"app", "input"}));
        m_outer.reset();
    }

    // For the two spreadsheet rows, "bytes" is not the file's content: the first uses it as the
    // name of a zip part and the second ignores it. "imported" is the result expected from the
    // import.
    void classList_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("imported");

        const QByteArray header = "No,Group,Name\n";
        QByteArray manyRows = header;
        // Numbers run from 1 to 60 and then repeat, so row 60 has number 1 again and the 20,000
        // rows hold only 60 different ones.
        for (int i = 0; i < 20000; ++i)
            manyRows += QByteArray::number(i % 60 + 1) + ",1,row " + QByteArray::number(i) + "\n";
        // 5 << 20 is 5,242,880 bytes, above the 4,194,304 of 4 MiB.
        QTest::newRow("over 4 MiB") << "big.csv" << header + QByteArray(5 << 20, 'x') << "big" << false;
        QTest::newRow("20,000 rows") << "rows.csv" << manyRows << "rows" << true;
        // The last cell opens with a quote and 50,000 more follow. Read as doubled quotes they
        // make 25,000 pairs, so the cell is still open when the file ends.
        QTest::newRow("bad UTF-8, NUL bytes, long cells")
            << "bytes.csv"
            << header + "1,1,\xff\xfe\xc0\xaf" + QByteArray(3, '\0') + "x\n2,2," + QByteArray(100000, 'y') +
                   "\n3,\xed\xa0\x80,\"" + QByteArray(50000, '"') + "\n"
            << "bytes" << true;
        // The file itself is ordinary; the folders are in the class name, and the import is
        // expected to succeed. Cleanup then looks for "escaped" in the application folder.
        QTest::newRow("class name with folders") << "name.csv" << header + "1,1,Ann\n"
                                                 << "../../escaped/../x/\xff" << true;
        QTest::newRow("quotes nested a million deep")
            << "quotes.csv" << header + "1,1," + QByteArray(1000000, '"') + "\n"
            << "quotes" << true;

        QTest::newRow("spreadsheet with a part outside the package")
            << "outside.xlsx" << QByteArray("../escaped.xml") << "outside" << false;
        QTest::newRow("spreadsheet nested 200,000 deep")
            << "nested.xlsx" << QByteArray("nested") << "nested" << true;
    }
    void classList()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, className);
        QFETCH(bool, imported);
        const QString path = m_outer->filePath("input/" + file);
        if (file == "outside.xlsx") {
            QVERIFY(XlsxWriter::writeZip(
                path, {{"xl/workbook.xml", "<workbook/>"}, {QString::fromUtf8(bytes), "<x/>"}}));
        } else if (file == "nested.xlsx") {
            // All the nesting sits in the text of one cell, A2. A reader that calls itself once
            // per element would need 200,000 stack frames.
            QByteArray deep = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>";
            deep += QByteArray("<t>").repeated(200000) + "1" + QByteArray("</t>").repeated(200000);
            deep += "</t></is></c></row>";
            QVERIFY(XlsxWriter::writeWorkbook(path, {deep}, {}));
        } else {
            write(path, bytes);
        }

        VloClass* classes = VloClass::instance();
        // Classes from earlier rows remain, so the check is on the difference: one more after an
        // import, none after a refusal.
        const int before = classes->classCount();
        QCOMPARE(VloImport::instance()->import(path, className), imported);
        QCOMPARE(classes->classCount(), before + (imported ? 1 : 0));
        if (!imported)
            return;
        std::set<sStudentInfo> students;
        classes->getClassStuInfo(classes->classID(classes->classCount() - 1), students);
        // At most 1000 students are kept whatever the file holds, and a name is measured in UTF-16
        // units after decoding, not in bytes.
        QVERIFY(students.size() <= 1000);
        for (const sStudentInfo& student : students)
            QVERIFY(QString::fromUtf8(student.StudentName.c_str()).size() <= 64);
    }

    // Handwriting files at the place the classroom program reads them from: the reader returns
    // (never blocks), and the replay's parser refuses what is no handwriting.
    void handwritingFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // "fifo" makes a FIFO, "link" a link out of the folder
        QTest::addColumn<int>("read");
        QTest::addColumn<int>("parsed"); // -1: not parsed (nothing read)
        const QByteArray good = "0000{\"Trace\":[[{\"x\":1,\"y\":2},{\"x\":3,\"y\":4}]]}";
        QTest::newRow("good") << good << 0 << 0;
        // The reader returns 0 for this too: it hands over what the file holds, and only the
        // parser refuses content.
        QTest::newRow("no flag") << QByteArray("00") << 0 << 1;
        QTest::newRow("nested 1,000,000 deep")
            << "0000" + QByteArray(1000000, '[') + QByteArray(1000000, ']') << 0 << 1;
        QTest::newRow("objects nested deep")
            << "0000" + QByteArray("{\"Trace\":").repeated(100000) + "1" + QByteArray(100000, '}') << 0 << 1;
        // Every byte of the literal but its terminator: the NUL and what follows it included.
        static const char badUtf8AndNul[] =
            "0000{\"Trace\":[[{\"x\":1,\"y\":2,\"\xff\xc0\":\"\xed\xa0\x80\"}]]}\0{{{";
        // Expected to parse, as the JSON is complete before the NUL; the braces after it would be
        // an error if they were read.
        QTest::newRow("bad UTF-8 and a NUL")
            << QByteArray(badUtf8AndNul, sizeof(badUtf8AndNul) - 1) << 0 << 0;
        // 1e999 is beyond the largest double, about 1.8e308.
        QTest::newRow("huge numbers")
            << QByteArray("0000{\"Trace\":[[{\"x\":1e999,\"y\":-99999999999999999999}]]}") << 0 << 1;
        // Each repeated stroke is 16 bytes, so 1,200,000 of them make 19.2 MB. The empty stroke at
        // the end follows the last comma and keeps the JSON valid.
        QTest::newRow("20 MB of strokes")
            << "0000{\"Trace\":[" + QByteArray("[{\"x\":1,\"y\":2}],").repeated(1200000) + "[]]}" << 0 << 0;
        // Opening a FIFO for reading normally waits for a writer, and none ever comes here.
        QTest::newRow("a FIFO") << QByteArray("fifo") << int(IVloFileOperation::ReadNoFile) << -1;
        QTest::newRow("a link out of the folder") << QByteArray("link") << 0 << 0;
    }
    void handwritingFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, read);
        QFETCH(int, parsed);
        const int knowledge = 77;
        const int device = 5;
        const QString path = VloHandwritingPath::filePath(m_app, knowledge, device);
        QDir().mkpath(QFileInfo(path).path());
        // Every row uses the same path. A FIFO left there would block the next write, a link would
        // send it to the outside file, and mkfifo and link fail on a name that exists.
        QFile::remove(path);
        if (bytes == "fifo") {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (bytes == "link") {
            const QString outside = m_outer->filePath("input/outside.tmp");
            write(outside, "0000{\"Trace\":[]}");
            QVERIFY(QFile::link(outside, path));
        } else {
            write(path, bytes);
        }

        // Read on a thread of its own, so a reader that blocks fails the test instead of hanging.
        auto result = std::make_shared<std::promise<std::pair<int, std::string>>>();
        std::future<std::pair<int, std::string>> future = result->get_future();
        // The thread is detached and may outlive this function when the reader blocks, so it holds
        // the promise through a shared pointer and copies the ids instead of referring to locals.
        std::thread([result, knowledge, device] {
            std::string json;
            const int code = IVloFileOperation::readStudentHandwriteData(knowledge, device, json);
            result->set_value({code, json});
        }).detach();
        QVERIFY2(future.wait_for(std::chrono::seconds(20)) == std::future_status::ready,
                 "the reader blocked");
        const auto [code, json] = future.get();
        QCOMPARE(code, read);
        if (parsed < 0)
            return;
        QList<QList<int>> strokes;
        QCOMPARE(VideoDraw::parseTrace(json, strokes), parsed);
    }

    // Teaching files opened as the lesson window's menu opens them. A refused file changes
    // nothing and says so; an accepted one adds only the pictures that were unpacked, as plain
    // files of one folder of the teaching-resource folder, which shut-down removes.
    void teachingFile_data()
    {
        QTest::addColumn<CraftedList>("entries");
        QTest::addColumn<QByteArray>("raw"); // not empty: the file is these bytes
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("total");    // the lesson's pages afterwards (it has 1 before)
        QTest::addColumn<int>("pictures"); // picture trails stored
        // The files unpacked; none given: only counted (the index and the pictures), as names that
        // are no UTF-8 are read with the process's codec.
        QTest::addColumn<QStringList>("unpacked");
        QTest::addColumn<QString>("logged"); // a line the services log

        const QByteArray png = pictureBytes({30, 20});
        const QByteArray one = indexLine("1", "1.png");
        // In the sorted order filesBelow returns, since the two lists are compared as they are.
        const QStringList withPicture{"1.png", "teach.index"};
        const quint32 link = 0120777;
        const quint32 plain = 0100644;

        // The page total follows the highest page the index names, even where the picture was
        // skipped: lines for pages 1, 2 and 3 give 3 pages, but only 1.png is stored.
        QTest::newRow("names with .. and absolute names")
            << CraftedList{{"teach.index", one + indexLine("2", "../../escaped.png") +
                                               indexLine("3", "<outside>/escaped.png")},
                           {"1.png", png},
                           {"../../escaped.png", png},
                           {"../../../escaped.png", png},
                           {"<outside>/escaped.png", png}}
            << QByteArray() << true << 3 << 1 << withPicture << "not a plain file name";
        // "evil" is a link to the outside folder and the next entry would be written through it.
        // "2.png" links to a file that does not exist, so writing through it would create one.
        QTest::newRow("links out of the folder")
            << CraftedList{{"teach.index", one + indexLine("2", "2.png") + indexLine("3", "evil")},
                           {"1.png", png},
                           {"evil", "<outside>", link},
                           {"evil/escaped.png", png},
                           {"2.png", "<outside>/escaped.png", link}}
            << QByteArray() << true << 3 << 1 << withPicture << "symbolic link";
        // The link points at the archive itself, a file that does exist, so following it would
        // find something to read.
        QTest::newRow("an index that is a link")
            << CraftedList{{"teach.index", "<outside>/crafted.vlofile", link}, {"1.png", png}} << QByteArray()
            << false << 1 << 0 << QStringList() << "holds no readable \"teach.index\"";
        QTest::newRow("a size declared beyond the limit")
            << CraftedList{{"teach.index", one}, {"1.png", png, plain, 3LL << 30}} << QByteArray() << true
            << 1 << 0 << QStringList{"teach.index"} << "declared size too large";
        // The declared size is the true size of the PNG alone, so a check of the header passes and
        // only counting bytes while inflating finds the excess. The picture is dropped and the
        // rest accepted; in the next row the index is hit, and the whole file is refused.
        QTest::newRow("a picture that inflates to 300 MiB")
            << CraftedList{{"teach.index", one}, {"1.png", png, plain, png.size(), 300}} << QByteArray()
            << true << 1 << 0 << QStringList{"teach.index"} << "larger than declared";
        QTest::newRow("an index that inflates to 64 MiB")
            << CraftedList{{"teach.index", one, plain, one.size(), 64}, {"1.png", png}} << QByteArray()
            << false << 1 << 0 << QStringList() << "larger than declared";
        QTest::newRow("an index of 200,000 lines naming one picture")
            << CraftedList{{"teach.index", one.repeated(200000)}, {"1.png", png}} << QByteArray() << false
            << 1 << 0 << QStringList() << "more than 10000 lines";
        // mid(2) drops the "1-" so that the spaces sit between it and the JSON. 20 << 20 is
        // 20,971,520 bytes, above the limit of 16,777,216 in the log line.
        QTest::newRow("an index of 20 MiB in one line")
            << CraftedList{{"teach.index", "1-" + QByteArray(20 << 20, ' ') + one.mid(2)}, {"1.png", png}}
            << QByteArray() << false << 1 << 0 << QStringList() << "is larger than 16777216 bytes";
        const QByteArray deep = QByteArray("d/").repeated(300) + "1.png";
        QTest::newRow("folders nested 300 deep")
            << CraftedList{{"teach.index", indexLine("1", deep)}, {"d/", "", 040755}, {deep, png}}
            << QByteArray() << true << 1 << 0 << QStringList{"teach.index"} << "folder";
        const QByteArray longName = QByteArray(300, 'x') + ".png";
        QTest::newRow("a name longer than a file name may be")
            << CraftedList{{"teach.index", indexLine("1", longName)}, {longName, png}} << QByteArray() << true
            << 1 << 0 << QStringList{"teach.index"} << "skipped";
        // Both pictures count as stored. The empty list makes the test check only the number of
        // files, here 2 pictures and the index, and the empty log text matches any log.
        QTest::newRow("bad UTF-8 names")
            << CraftedList{{"teach.index",
                            indexLine("1", "\xff\xfe\xc0\xaf.png") + indexLine("2", "\xed\xa0\x80")},
                           {"\xff\xfe\xc0\xaf.png", png},
                           {"\xed\xa0\x80", png}}
            << QByteArray() << true << 2 << 2 << QStringList() << "";
        QTest::newRow("a page above 999")
            << CraftedList{{"teach.index", one + indexLine("1000", "1.png")}, {"1.png", png}} << QByteArray()
            << false << 1 << 0 << QStringList() << "beyond the last page";
        // The second page is the smallest 32-bit integer, whose negation does not fit in 32 bits.
        // The picture is unpacked, but no page takes it.
        QTest::newRow("negative pages")
            << CraftedList{{"teach.index", indexLine("-3", "1.png") + indexLine("-2147483648", "1.png")},
                           {"1.png", png}}
            << QByteArray() << true << 1 << 0 << withPicture << "";
        QTest::newRow("pictures the index names are missing")
            << CraftedList{{"teach.index", one + indexLine("5", "5.png") + indexLine("7", "7.png")},
                           {"1.png", png}}
            << QByteArray() << true << 7 << 1 << withPicture << "missing picture";
        QTest::newRow("a picture claiming 60000 x 60000 pixels")
            << CraftedList{{"teach.index", one}, {"1.png", pictureBomb(60000)}} << QByteArray() << true << 1
            << 1 << withPicture << "";

        QTemporaryDir scratch;
        const QString whole = scratch.filePath("whole.vlofile");
        QVERIFY(writeCrafted(whole, {{"teach.index", one}, {"1.png", png}}));
        QFile file(whole);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // A zip archive keeps its central directory at the end, so the first half has none.
        QTest::newRow("a truncated archive") << CraftedList() << bytes.left(bytes.size() / 2) << false << 1
                                             << 0 << QStringList() << "cannot be opened as a zip archive";
    }
    void teachingFile()
    {
        QFETCH(CraftedList, entries);
        QFETCH(QByteArray, raw);
        QFETCH(bool, accepted);
        QFETCH(int, total);
        QFETCH(int, pictures);
        QFETCH(QStringList, unpacked);
        QFETCH(QString, logged);

        const QByteArray outside = QFile::encodeName(m_outer->filePath("input"));
        const QString path = m_outer->filePath("input/crafted.vlofile");
        if (raw.isEmpty()) {
            for (Crafted& entry : entries) {
                entry.name.replace("<outside>", outside);
                entry.data.replace("<outside>", outside);
            }
            QVERIFY(writeCrafted(path, entries));
        } else {
            write(path, raw);
        }

        m_window.reset(new VloClassMainWindow(0));
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        auto* teach =
            new VloTeachFiles(m_window->pages(), m_window->canvas(), m_window->toolBar(), m_window.data());
        // The path is captured by value because the answerer stays installed until cleanup, after
        // this function has returned.
        VloFileChooser::setAnswerer([path](bool, const QString&, const QString&) { return path; });
        m_teachRes = VloDirMgr::instance()->getTeachResPath();
        QVERIFY(!m_teachRes.isEmpty());

        const auto unpackFolders = [this] {
            return QDir(m_teachRes)
                .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        // Folders from earlier accepted rows stay until shut-down, so they are subtracted from the
        // list after the import.
        const QStringList foldersBefore = unpackFolders();
        StderrCapture log(m_outer->filePath("input/log.txt"));
        // Taken after the capture has created log.txt, which would otherwise look like a file the
        // import wrote.
        const QStringList before = filesOutsideTeachRes();
        teach->importTeachFile();
        const QString logText = log.text();

        QStringList tips;
        for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
            tips << QString(tip->kind() ? "red: " : "white: ") + tip->text();
        QCOMPARE(tips, QStringList{accepted ? "white: import finished" : "red: import fail"});
        QVERIFY2(logText.contains(logged), qPrintable(logText.left(4000)));
        // The log must name the refused archive as well as the reason.
        if (!accepted)
            QVERIFY2(logText.contains(path), qPrintable(logText.left(4000)));
        QCOMPARE(m_window->pages()->totalPages(), total);
        QCOMPARE(filesOutsideTeachRes(), before);

        // A refused file leaves no folder behind; an accepted one leaves one of plain files.
        QStringList folders = unpackFolders();
        for (const QString& folder : foldersBefore)
            folders.removeOne(folder);
        QCOMPARE(folders.size(), accepted ? 1 : 0);
        if (!accepted)
            return;
        const QString folder = QDir(m_teachRes).filePath(folders.first());
        QVERIFY(QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink());
        const QStringList files = filesBelow(folder);
        for (const QString& file : files) {
            const QFileInfo info(QDir(folder).filePath(file));
            QVERIFY2(info.isFile() && !info.isSymLink() && !file.contains('/'), qPrintable(file));
        }
        if (unpacked.isEmpty())
            QCOMPARE(files.size(), pictures + 1);
        else
            QCOMPARE(files, unpacked);

        // Every picture stored points at a file of that folder, on a page of the lesson's reach.
        QHash<int, QVector<QString>> stored;
        QVERIFY(IVloStorage::instance()->getTeachData(stored));
        int count = 0;
        for (auto page = stored.cbegin(); page != stored.cend(); ++page) {
            // Pages count from 1, so a stored picture on page 0, on a negative page or past the
            // total fails here.
            QVERIFY2(page.key() >= 1 && page.key() <= total, qPrintable(QString::number(page.key())));
            for (const QString& json : page.value()) {
                ++count;
                rapidjson::Document document;
                QVERIFY(VloItemJson::parse(json.toStdString(), document));
                const rapidjson::Value* element = VloItemJson::firstImageElement(document);
                QVERIFY(element);
                VloItemJson::ImageFields image;
                VloItemJson::readImageElement(*element, image, VloItemJson::CoordinateRule::AnyNumber);
                // Compares the folder as written in the stored path, so a picture must lie
                // directly in the unpack folder, not in one below it.
                QCOMPARE(QFileInfo(image.path).absolutePath(), folder);
                QVERIFY2(QFileInfo(image.path).isFile(), qPrintable(image.path));
            }
        }
        QCOMPARE(count, pictures);
    }
};

// The lesson window needs a full GUI application object, which the guiless variant of this macro
// does not create.
QTEST_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
