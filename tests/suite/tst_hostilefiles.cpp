#include "IVloFileOperation.h"
#include "VideoDraw.h"
#include "VloAppDir.h"
#include "VloClass.h"
#include "VloHandle.h"
#include "VloHandwritingPath.h"
#include "VloImport.h"
#include "XlsxWriter.h"

#include <QDirIterator>
#include <QtTest>

#include <chrono>
#include <future>
#include <sys/stat.h>
#include <thread>

// Class lists and handwriting files crafted to attack, read by the code the classroom program
// reads them with: nothing crashes or hangs, what is stored stays within the limits, and
// nothing is written outside the application folder.
class TestHostileFiles : public QObject
{
    Q_OBJECT

    QScopedPointer<QTemporaryDir> m_outer;
    QString m_app;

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

    static void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

private slots:
    // The application folder is the only thing in a folder of the test's own; the crafted input
    // files lie in a second folder beside it.
    void init()
    {
        m_outer.reset(new QTemporaryDir);
        QVERIFY(m_outer->isValid());
        m_app = m_outer->filePath("app");
        QVERIFY(QDir().mkpath(m_app));
        QVERIFY(QDir().mkpath(m_outer->filePath("input")));
        VloAppDir::setOverride(m_app);
        initVloHandle();
    }
    void cleanup()
    {
        uninitVloHandle();
        VloAppDir::setOverride(QString());
        QCOMPARE(QDir(m_outer->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{"app", "input"}));
        for (const QString& file : filesBelow(m_app))
            QVERIFY2(!file.contains(QLatin1String("escaped")), qPrintable(file));
        m_outer.reset();
    }

    void classList_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("className");
        QTest::addColumn<bool>("imported");

        const QByteArray header = "No,Group,Name\n";
        QByteArray manyRows = header;
        for (int i = 0; i < 20000; ++i)
            manyRows += QByteArray::number(i % 60 + 1) + ",1,row " + QByteArray::number(i) + "\n";
        QTest::newRow("over 4 MiB") << "big.csv" << header + QByteArray(5 << 20, 'x') << "big" << false;
        QTest::newRow("20,000 rows") << "rows.csv" << manyRows << "rows" << true;
        QTest::newRow("bad UTF-8, NUL bytes, long cells")
            << "bytes.csv"
            << header + "1,1,\xff\xfe\xc0\xaf" + QByteArray(3, '\0') + "x\n2,2," + QByteArray(100000, 'y') +
                   "\n3,\xed\xa0\x80,\"" + QByteArray(50000, '"') + "\n"
            << "bytes" << true;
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
            QByteArray deep = "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>";
            deep += QByteArray("<t>").repeated(200000) + "1" + QByteArray("</t>").repeated(200000);
            deep += "</t></is></c></row>";
            QVERIFY(XlsxWriter::writeWorkbook(path, {deep}, {}));
        } else {
            write(path, bytes);
        }

        VloClass* classes = VloClass::instance();
        const int before = classes->classCount();
        QCOMPARE(VloImport::instance()->import(path, className), imported);
        QCOMPARE(classes->classCount(), before + (imported ? 1 : 0));
        if (!imported)
            return;
        std::set<sStudentInfo> students;
        classes->getClassStuInfo(classes->classID(classes->classCount() - 1), students);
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
        QTest::newRow("no flag") << QByteArray("00") << 0 << 1;
        QTest::newRow("nested 1,000,000 deep")
            << "0000" + QByteArray(1000000, '[') + QByteArray(1000000, ']') << 0 << 1;
        QTest::newRow("objects nested deep")
            << "0000" + QByteArray("{\"Trace\":").repeated(100000) + "1" + QByteArray(100000, '}') << 0 << 1;
        QTest::newRow("bad UTF-8 and a NUL")
            << QByteArray("0000{\"Trace\":[[{\"x\":1,\"y\":2,\"\xff\xc0\":\"\xed\xa0\x80\"}]]}\0{{{", 60) << 0
            << 0;
        QTest::newRow("huge numbers")
            << QByteArray("0000{\"Trace\":[[{\"x\":1e999,\"y\":-99999999999999999999}]]}") << 0 << 1;
        QTest::newRow("20 MB of strokes")
            << "0000{\"Trace\":[" + QByteArray("[{\"x\":1,\"y\":2}],").repeated(1200000) + "[]]}" << 0 << 0;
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
};

QTEST_GUILESS_MAIN(TestHostileFiles)
#include "tst_hostilefiles.moc"
