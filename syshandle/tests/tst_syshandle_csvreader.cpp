/*
 * Puts CSV content into a temporary file, has VloCsvReader::read() parse it, and compares the
 * resulting table with the expected one. The table-driven tests turn the rows into text with
 * describe(), so one string shows a row's key and its cells together. rows() serves as the body of
 * two tests: its own data covers quoting, line counting and encoding, and longCellsAreCut() runs
 * it again with long cells. The remaining tests check the limits on row count and file size, and a
 * missing file.
 */
#include "VloCsvReader.h"

#include <QtTest>

namespace {

// The rows as "key:cell|cell|..." lines, so a whole table compares in one QCOMPARE.
QStringList describe(const VloCsvReader::Rows& rows)
{
    QStringList out;
    for (const auto& row : rows) {
        QStringList cells;
        for (const std::string& cell : row.second)
            cells << QString::fromStdString(cell);
        // Key 2 with the cells 1, 1 and Ann becomes "2:1|1|Ann". An empty cell leaves two bars
        // side by side, so it can be told from a cell that is absent.
        out << QString::number(row.first) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestCsvReader : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Returns an empty path when the file cannot be opened; rows() checks for that before reading.
    // The same file name is used each time, so Truncate is needed to drop what a longer earlier
    // content left behind.
    QString write(const QByteArray& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("list.csv"));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        file.write(content);
        // Leaving the function destroys the QFile, which flushes and closes it, so the reader sees
        // the complete content.
        return path;
    }

private slots:
    // The header takes number 1, so the first student row has key 2 in each expected table.
    void rows_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");

        QTest::newRow("header skipped, keys are line numbers")
            << QByteArray("No,Group,Name\n1,1,Ann\n2,1,Bob\n") << QStringList{"2:1|1|Ann", "3:2|1|Bob"};
        QTest::newRow("empty line before the header is not counted")
            << QByteArray("\nNo,Group,Name\n7,2,Cy\n") << QStringList{"2:7|2|Cy"};
        // Bob stands on the fifth line of the file but gets key 3, because the two empty lines
        // before him do not advance the count.
        QTest::newRow("empty lines between rows are not counted")
            << QByteArray("h\n1,1,A\n\n\n2,1,B\n") << QStringList{"2:1|1|A", "3:2|1|B"};
        // The last row also has no line feed after it and must still be read.
        QTest::newRow("carriage returns dropped")
            << QByteArray("h\r\n1,1,A\r\n2,1,B") << QStringList{"2:1|1|A", "3:2|1|B"};
        QTest::newRow("quoted third field keeps its comma and loses the quotes")
            << QByteArray("h\n3,1,\"Lee, Jo\"\n") << QStringList{"2:3|1|Lee, Jo"};
        // Rows can therefore differ in length: "7,1," yields two cells, while the empty cell in
        // the middle of "7,,Zed" is kept and the row has three.
        QTest::newRow("comma at the end gives no empty last cell")
            << QByteArray("h\n7,1,\n") << QStringList{"2:7|1"};
        QTest::newRow("empty middle cell kept") << QByteArray("h\n7,,Zed\n") << QStringList{"2:7||Zed"};
        // Bo starts on the fourth line of the file and gets key 3: a record counts once, however
        // many lines its quoted field covers.
        QTest::newRow("quoted field over two lines is one cell, the second line not counted")
            << QByteArray("h\n4,1,\"Ann\nMarie\"\n5,2,Bo\n") << QStringList{"2:4|1|Ann\nMarie", "3:5|2|Bo"};
        // An empty line inside quotes is content and stays as a line feed, unlike an empty line
        // between rows.
        QTest::newRow("quoted field over three lines with CRLF")
            << QByteArray("h\r\n4,1,\"a\r\n\r\nb\"\r\n5,2,c\r\n") << QStringList{"2:4|1|a\n\nb", "3:5|2|c"};
        QTest::newRow("quoted field open at the end of the file ends there")
            << QByteArray("h\n4,1,\"Ann\nMarie") << QStringList{"2:4|1|Ann\nMarie"};
        QTest::newRow("doubled quote inside a quoted field stays doubled")
            << QByteArray("h\n1,2,\"a\"\"b\"\n") << QStringList{"2:1|2|a\"\"b"};
        // The second quote after x is followed by a comma but preceded by a quote, so the field
        // runs on to the last quote and holds x"",y.
        QTest::newRow("quote before a comma after another quote does not end the field")
            << QByteArray("h\n1,\"x\"\",y\"\n") << QStringList{"2:1|x\"\",y"};
        // The quote after ab is the last but one character. It closes the field there, and the c
        // behind it becomes a cell of its own without any comma between them.
        QTest::newRow("quote among the last two characters ends the field")
            << QByteArray("h\n1,\"ab\"c\n") << QStringList{"2:1|ab|c"};
        QTest::newRow("quoted first and middle fields")
            << QByteArray("h\n\"8\",\"3\",Di\n") << QStringList{"2:8|3|Di"};
        QTest::newRow("quote inside an unquoted field is kept")
            << QByteArray("h\n9,1,O\"Neil\n") << QStringList{"2:9|1|O\"Neil"};
        QTest::newRow("UTF-8 names pass through") << QByteArray("h\n1,1,\xe5\xbc\xa0\xe4\xb8\x89\n")
                                                  << QStringList{QString::fromUtf8("2:1|1|张三")};
        QTest::newRow("bytes that are no UTF-8 become replacement characters")
            << QByteArray("h\n1,1,a\xff") << QStringList{QString::fromUtf8("2:1|1|a\xef\xbf\xbd")};
        QTest::newRow("header only gives no rows") << QByteArray("No,Group,Name\n") << QStringList{};
        QTest::newRow("empty file gives no rows") << QByteArray() << QStringList{};
    }
    // QFETCH looks the columns up by name in the data of the running test, which is why
    // longCellsAreCut() can call this function with its own table.
    void rows()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, rows);
        const QString path = write(content);
        QVERIFY(!path.isEmpty());
        VloCsvReader::Rows table;
        // Reading has to succeed for an empty file and for a lone header too; both give an empty
        // table, not a failure.
        QVERIFY(VloCsvReader::read(path, table));
        QCOMPARE(describe(table), rows);
    }

    // Long cells are cut to 64 characters, whatever makes them long; a character outside the
    // Basic Multilingual Plane at the cut is left out whole.
    void longCellsAreCut_data()
    {
        // The column names and types must match those of rows_data(), because rows() fetches them.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("rows");
        const QByteArray x64(64, 'x');
        QTest::newRow("long name") << "h\n1,1," + x64 + "yyyy\n" << QStringList{"2:1|1|" + x64};
        QTest::newRow("name of exactly 64 characters") << "h\n1,1," + x64 + "\n"
                                                       << QStringList{"2:1|1|" + x64};
        QTest::newRow("long number cell") << "h\n" + x64 + "123,1,A\n" << QStringList{"2:" + x64 + "|1|A"};
        // The emoji takes two UTF-16 units, so after 63 letters it would fill units 64 and 65.
        // Half of it would be a broken character, so the cell ends at 63. The literal is split
        // before b because b would otherwise be read as another hex digit of \x80.
        QTest::newRow("character split by the cut") << "h\n1,1," + QByteArray(63, 'a') +
                                                           "\xf0\x9f\x98\x80"
                                                           "b\n"
                                                    << QStringList{"2:1|1|" + QString(63, 'a')};
        // With no closing quote the twenty Bob lines belong to Ann's cell. "Ann" and its line feed
        // make 4 characters, which leaves 60 for the text after them.
        QTest::newRow("unclosed quote ends in one cut cell")
            << "h\n1,1,\"Ann\n" + QByteArray("2,1,Bob\n").repeated(20)
            << QStringList{"2:1|1|Ann\n" + QString("2,1,Bob\n").repeated(20).left(60)};
    }
    void longCellsAreCut() { rows(); }

    void rowsAfterTheFirstThousandAreLeftOut_data()
    {
        QTest::addColumn<int>("students");
        QTest::addColumn<int>("kept");
        QTest::newRow("a thousand") << 1000 << 1000;
        QTest::newRow("one more") << 1001 << 1000;
        QTest::newRow("a hundred thousand") << 100000 << 1000;
    }
    void rowsAfterTheFirstThousandAreLeftOut()
    {
        QFETCH(int, students);
        QFETCH(int, kept);
        QByteArray content = "No,Group,Name\n";
        for (int i = 1; i <= students; ++i)
            content += QByteArray::number(i) + ",1,S\n";
        VloCsvReader::Rows table;
        // Leaving rows out is no error: the read succeeds with 1001 students just as with 1000.
        QVERIFY(VloCsvReader::read(write(content), table));
        QCOMPARE(int(table.size()), kept);
        // The first cell holds the student's running number, so a last row starting with 1000
        // shows that the rows kept are the first thousand.
        QCOMPARE(table.rbegin()->second.front(), std::to_string(kept));
    }

    void filesOverFourMegabytesAreRefused_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("read");
        QTest::newRow("4 MiB") << 4 * 1024 * 1024 << true;
        QTest::newRow("one byte more") << 4 * 1024 * 1024 + 1 << false;
    }
    void filesOverFourMegabytesAreRefused()
    {
        QFETCH(int, size);
        QFETCH(bool, read);
        // One student whose name fills the file.
        QByteArray content = "h\n1,1,";
        // The text so far is 6 bytes, so for 4 MiB 4194298 letters are added and the file has
        // exactly the size under test.
        content += QByteArray(size - content.size(), 'n');
        VloCsvReader::Rows table;
        QCOMPARE(VloCsvReader::read(write(content), table), read);
        // The accepted file still has its name cut to 64 characters; the refused one leaves the
        // table empty.
        QCOMPARE(describe(table), read ? QStringList{"2:1|1|" + QString(64, 'n')} : QStringList{});
    }

    void missingFileFails()
    {
        VloCsvReader::Rows table;
        QVERIFY(!VloCsvReader::read(m_dir.filePath(QStringLiteral("none.csv")), table));
        QVERIFY(table.empty());
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCsvReader)
#include "tst_syshandle_csvreader.moc"
