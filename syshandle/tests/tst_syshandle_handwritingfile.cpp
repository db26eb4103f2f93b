/*
 * Checks how IVloFileOperation finds and reads handwriting files in the storage folder of a
 * temporary app folder. A knowledge id selects two folder levels, and together with the device id
 * it names the file, whose first four bytes are skipped when the text is read. The tests build
 * such trees by hand, then check the return code as well as the output string. That string starts
 * as "kept" in most of them, which shows whether a call left it alone. Further tests cover the
 * byte ranges of readFile(), paths that do not open, and the existence checks.
 */
#include "IVloFileOperation.h"
#include "TestAppFolder.h"

#include <QtTest>

class TestHandwritingFile : public QObject
{
    Q_OBJECT

    TestAppFolder* m_app = nullptr;

    QString root() const { return m_app->file("storage"); }
    // Makes the parent folders as needed. A failed check here marks the test as failed but returns
    // only from this helper, so the calling test runs on.
    static void write(const QString& path, const QByteArray& bytes)
    {
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }

private slots:
    // Runs before each data row too, so a row such as "no root yet" does not meet the folders made
    // for an earlier one.
    void init()
    {
        m_app = new TestAppFolder;
        QVERIFY(m_app->isValid());
    }
    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    // Where the reader looks for (knowledge id, device id), ids of any width.
    void filesAreFoundByThePathRule_data()
    {
        QTest::addColumn<int>("knowledge");
        QTest::addColumn<int>("device");
        QTest::addColumn<QString>("relative");
        // The first folder is the low five bits of the knowledge id and the second is bits 5 to 7
        // with their value kept: 99 & 31 is 3 and 99 & 224 is 96.
        QTest::newRow("99/5") << 99 << 5 << "3/96/99_5.tmp";
        // 1000 & 31 is 8 and 1000 & 224 is 224. Clearing only the low five bits would give 992
        // instead.
        QTest::newRow("1000/7: only bits 5-7 in the second folder") << 1000 << 7 << "8/224/1000_7.tmp";
        QTest::newRow("256/1") << 256 << 1 << "0/0/256_1.tmp";
        QTest::newRow("ten-digit id") << 2147483647 << 60 << "31/224/2147483647_60.tmp";
        // The bits are those of the two's complement: the lowest byte of -1234567890 is 0x2E,
        // which gives 14 and 32. The file name keeps the sign.
        QTest::newRow("negative id") << -1234567890 << 12 << "14/32/-1234567890_12.tmp";
    }
    void filesAreFoundByThePathRule()
    {
        QFETCH(int, knowledge);
        QFETCH(int, device);
        QFETCH(QString, relative);
        const QByteArray json =
            "{\"Trace\":[[{\"x\":1,\"y\":2}]],\"k\":" + QByteArray::number(knowledge) + "}";
        // The text returned must begin after the four flag bytes, so it equals json without the
        // zeros.
        write(root() + "/" + relative, "0000" + json);

        QVERIFY(IVloFileOperation::isStuHandWriteExist(knowledge, device));
        // The device id is part of the file name, so another device has no file in the same
        // folder.
        QVERIFY(!IVloFileOperation::isStuHandWriteExist(knowledge, device + 1));
        std::string text;
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(knowledge, device, text), 0);
        QCOMPARE(QByteArray::fromStdString(text), json);
    }

    // Each missing step of the tree has its own code; the root is made on the way.
    void readResultCodes_data()
    {
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QByteArray>("content"); // written as 99_5.tmp in 3/96 when given
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("text");
        const QByteArray kept = "kept";
        // -1008 stands for a missing first folder, -1009 for a missing second one and -1 for a
        // missing file. The output string stays as it was in these cases.
        QTest::newRow("no root yet") << QStringList() << QByteArray() << -1008 << kept;
        QTest::newRow("no second folder") << QStringList{"3"} << QByteArray() << -1009 << kept;
        QTest::newRow("wrong second folder") << QStringList{"3/992"} << QByteArray() << -1009 << kept;
        QTest::newRow("no file") << QStringList{"3/96"} << QByteArray() << -1 << kept;
        // A file with nothing after the flag is read successfully, but the string is not cleared.
        QTest::newRow("flag only") << QStringList{"3/96"} << QByteArray("0000") << 0 << kept;
        // The size is given because the literal contains a zero byte: 4 flag bytes, 7 of JSON, the
        // zero and 4 of tail make 16. The text ends before the zero.
        QTest::newRow("cut at the first zero byte")
            << QStringList{"3/96"} << QByteArray("0000{\"a\":1}\0tail", 16) << 0 << QByteArray("{\"a\":1}");
        // The zero byte lies within the first four bytes here, so it does not cut the text; the
        // search for a zero starts after the flag.
        QTest::newRow("flag bytes are not looked at")
            << QStringList{"3/96"} << QByteArray("1x\0z[]", 6) << 0 << QByteArray("[]");
    }
    void readResultCodes()
    {
        QFETCH(QStringList, folders);
        QFETCH(QByteArray, content);
        QFETCH(int, code);
        QFETCH(QByteArray, text);
        for (const QString& folder : folders)
            QVERIFY(QDir().mkpath(root() + "/" + folder));
        // A default-made QByteArray is null and means that no file is written, unlike content that
        // is merely short.
        if (!content.isNull())
            write(root() + "/3/96/99_5.tmp", content);

        std::string out = "kept";
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(99, 5, out), code);
        QCOMPARE(QByteArray::fromStdString(out), text);
        // Even the calls that fail leave the root folder in place.
        QVERIFY(QFileInfo(root()).isDir());
    }

    void rootThatCannotBeMade()
    {
        // The parent folder "missing" does not exist, so the root cannot be made. The read then
        // reports -1002, not the -1008 of a missing first folder, and the last check makes sure no
        // parent folders were created on the way.
        VloAppDir::setOverride(m_app->file("missing/app"));
        std::string out = "kept", rootDir;
        QCOMPARE(IVloFileOperation::getKnowledgeRootDir(rootDir), -1);
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(99, 5, out), -1002);
        QCOMPARE(out, std::string("kept"));
        QVERIFY(!IVloFileOperation::isStuHandWriteExist(99, 5));
        QVERIFY(!QFileInfo::exists(m_app->file("missing")));
    }

    void aFolderIsNoHandwritingFile()
    {
        // mkpath() makes a folder with the name of the handwriting file. It must be treated like a
        // file that is not there.
        QVERIFY(QDir().mkpath(root() + "/3/96/99_5.tmp"));
        QVERIFY(!IVloFileOperation::isStuHandWriteExist(99, 5));
        std::string out = "kept";
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(99, 5, out), -1);
        QCOMPARE(out, std::string("kept"));
    }

    void readFileRanges_data()
    {
        QTest::addColumn<quint64>("offset");
        QTest::addColumn<quint64>("length");
        QTest::addColumn<unsigned>("count");
        QTest::addColumn<quint64>("lengthAfter");
        QTest::addColumn<QByteArray>("text");
        QByteArray file(100, 'a');
        for (int i = 0; i < file.size(); ++i)
            file[i] = char('a' + i % 26);
        // Length 0 means up to the end. The length is then set to the size of the file, 100, and
        // not to the 96 bytes read.
        QTest::newRow("offset 4, whole rest")
            << quint64(4) << quint64(0) << 96u << quint64(100) << file.mid(4);
        QTest::newRow("ten bytes") << quint64(0) << quint64(10) << 10u << quint64(10) << file.left(10);
        QTest::newRow("one byte") << quint64(90) << quint64(1) << 1u << quint64(1) << file.mid(90, 1);
        // The request is cut to the 5 bytes that are left, but a length other than 0 is handed
        // back unchanged. At 2 to the power of 40 it also does not fit in 32 bits.
        QTest::newRow("far more than the file")
            << quint64(95) << (quint64(1) << 40) << 5u << (quint64(1) << 40) << file.mid(95);
        // Nothing is read and the string is untouched, yet the length of 0 is still replaced by
        // the file size.
        QTest::newRow("offset past the end")
            << quint64(200) << quint64(0) << 0u << quint64(100) << QByteArray("kept");
    }
    void readFileRanges()
    {
        QFETCH(quint64, offset);
        QFETCH(quint64, length);
        QFETCH(unsigned, count);
        QFETCH(quint64, lengthAfter);
        QFETCH(QByteArray, text);
        // Must be the same pattern as in readFileRanges_data(), where the expected pieces are cut
        // from it. The letters repeat every 26 bytes, so a wrong offset shows in the text.
        QByteArray content(100, 'a');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char('a' + i % 26);
        const QString path = m_app->file("hundred.bin");
        write(path, content);

        std::string out = "kept";
        uint64_t inOut = length;
        QCOMPARE(IVloFileOperation::readFile(path.toUtf8().constData(), out, offset, inOut, nullptr, true),
                 count);
        // The cast is needed because QCOMPARE wants both sides to have one type, and uint64_t and
        // quint64 can be different types of the same width.
        QCOMPARE(quint64(inOut), lengthAfter);
        QCOMPARE(QByteArray::fromStdString(out), text);
    }

    void readFileThatDoesNotOpen_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("missing") << QByteArray("nothing-here.bin");
        QTest::newRow("folder") << QByteArray("storage-folder");
        QTest::newRow("empty") << QByteArray("");
    }
    void readFileThatDoesNotOpen()
    {
        QFETCH(QByteArray, path);
        QVERIFY(QDir().mkpath(m_app->file("storage-folder")));
        // The empty path is passed on as it is; joined with the app folder it would no longer be
        // empty.
        const QByteArray full = path.isEmpty() ? path : m_app->file(QString::fromUtf8(path)).toUtf8();
        std::string out = "kept";
        uint64_t length = 0;
        QCOMPARE(IVloFileOperation::readFile(full.constData(), out, 0, length, "UTF-8", true), 0u);
        QCOMPARE(out, std::string("kept"));
        // A null path is accepted and reads nothing, like a path that does not open.
        QCOMPARE(IVloFileOperation::readFile(nullptr, out, 0, length, nullptr, false), 0u);
    }

    void existenceChecks()
    {
        QVERIFY(!IVloFileOperation::isDirExist(nullptr));
        QVERIFY(!IVloFileOperation::isFileExist(nullptr));
        QVERIFY(IVloFileOperation::isDirExist(m_app->path().toUtf8().constData()));
        // A folder that exists is still no file.
        QVERIFY(!IVloFileOperation::isFileExist(m_app->path().toUtf8().constData()));
        QVERIFY(IVloFileOperation::isFileExist(VloAppSettings::filePath().toUtf8().constData()));
        QCOMPARE(IVloFileOperation::GetEncryptMode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestHandwritingFile)
#include "tst_syshandle_handwritingfile.moc"
