/*
 * Writes small workbooks from raw sheet XML, reads them back through ExcelBase and compares the
 * used range as lines of text. The calls under test build on each other: open() loads a workbook,
 * selectSheet() makes a sheet current, and readUsedRange() returns that sheet's cells. readSheet()
 * runs this sequence for the tests that only care about the cells, while the others call the steps
 * themselves to see which one fails. Content that needs other parts than the writer's own is made
 * by rewriting entries of the finished zip. The tests at the end deal with the office converter,
 * including the processes left by a run that hangs.
 */
#include "ExcelBase.h"
#include "VloCsvReader.h"
#include "VloOfficeConverter.h"
#include "VloProcStat.h"
#include "VloWait.h"
#include "VloXlsxBook.h"
#include "XlsxWriter.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QtTest>

#include <sys/types.h>

namespace {

// Rows as lines of cells joined by "|".
QStringList describe(const QList<QList<QVariant>>& rows)
{
    QStringList out;
    for (const QList<QVariant>& row : rows) {
        QStringList cells;
        for (const QVariant& cell : row)
            cells << cell.toString();
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Sheet XML refers to these strings by position: 0 is No, 3 is Ann, 4 is Bob. Index 5 has to stay
// past the end for sharedStringsAreReadOnce(), so adding a string here changes what that test
// shows.
const QStringList kStrings{"No", "Group", "Name", "Ann", "Bob"};

} // namespace

class TestExcelBase : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Each element of sheets is the row XML of one sheet, in sheet order. The result is the path
    // of the workbook, or an empty string when it could not be written.
    QString workbook(const QString& name, const QList<QByteArray>& sheets,
                     const QStringList& strings = kStrings)
    {
        const QString path = m_dir.filePath(name);
        return XlsxWriter::writeWorkbook(path, sheets, strings) ? path : QString();
    }

    // Replaces the content of the named entries of a workbook written by XlsxWriter.
    static bool replaceEntries(const QString& path, const QHash<QString, QByteArray>& replacements)
    {
        QuaZip zip(path);
        if (!zip.open(QuaZip::mdUnzip))
            return false;
        // The whole archive is collected in memory first, because the new one is written to the
        // same path.
        XlsxWriter::Entries entries;
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            // Entries without a replacement keep their own bytes, the default given to value(). A
            // replacement whose name is not in the archive has no effect, so the names must match
            // the writer's entries exactly.
            entries << qMakePair(zip.getCurrentFileName(),
                                 replacements.value(zip.getCurrentFileName(), file.readAll()));
        }
        // The archive has to be closed before its file is overwritten.
        zip.close();
        return XlsxWriter::writeZip(path, entries);
    }

    // Sheets count from 1. The marker line keeps a workbook that failed to open or select apart
    // from an empty sheet, which gives an empty list.
    QStringList readSheet(const QString& path, int sheet)
    {
        ExcelBase excel;
        QList<QList<QVariant>> rows;
        if (!excel.open(path) || !excel.selectSheet(sheet))
            return {QStringLiteral("<not read>")};
        excel.readUsedRange(rows);
        return describe(rows);
    }

private slots:
    void cells_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        QTest::addColumn<QStringList>("rows");

        // The cells hold the indexes 0, 1 and 2 into kStrings, so this row reads No, Group, Name.
        const QByteArray header =
            "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
            "<c r=\"C1\" t=\"s\"><v>2</v></c></row>";
        // The stored 1.0 must come out as 1, and index 3 as Ann.
        QTest::newRow("numbers read as shown, strings shared")
            << header + "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\" t=\"n\"><v>1.0</v></c>"
                        "<c r=\"C2\" t=\"s\"><v>3</v></c></row>"
            << QStringList{"No|Group|Name", "5|1|Ann"};
        // 12345678901 does not fit in 32 bits and must keep its digits, while 1E+20 stays in
        // exponent form with a small e.
        QTest::newRow("fractions, large and small numbers")
            << QByteArray(
                   "<row r=\"1\"><c r=\"A1\"><v>0.5</v></c><c r=\"B1\"><v>12345678901</v></c>"
                   "<c r=\"C1\"><v>1E+20</v></c><c r=\"D1\"><v>-3</v></c><c r=\"E1\"><v>0.1</v></c></row>")
            << QStringList{"0.5|12345678901|1e+20|-3|0.1"};
        // The formula cell gives its stored result Cy, not the formula text A1. Booleans become
        // the words TRUE and FALSE, and an error cell gives its error text.
        QTest::newRow("inline, formula, boolean and error cells")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Cy</t></is></c>"
                          "<c r=\"B1\" t=\"str\"><f>A1</f><v>Cy</v></c><c r=\"C1\" t=\"b\"><v>1</v></c>"
                          "<c r=\"D1\" t=\"b\"><v>0</v></c><c r=\"E1\" t=\"e\"><v>#N/A</v></c></row>")
            << QStringList{"Cy|Cy|TRUE|FALSE|#N/A"};
        // A cell of a text type must not pass through a number, or 007 would become 7.
        QTest::newRow("number stored as text keeps its zeros")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>007</t></is></c></row>")
            << QStringList{"007"};
        // The used range is B2 to D4. Row 2 has a gap at C, row 3 is missing in the XML and comes
        // out as three empty cells, and row 4 has a value only in C, hence "|2|".
        QTest::newRow("used range starts at the first used cell, gaps are empty")
            << QByteArray("<row r=\"2\"><c r=\"B2\"><v>1</v></c><c r=\"D2\"><v>3</v></c></row>"
                          "<row r=\"4\"><c r=\"C4\"><v>2</v></c></row>")
            << QStringList{"1||3", "||", "|2|"};
        // The first row fills A1 and B1. In the second, B2 is named and the next cell follows as
        // C2. The range is then A1 to C2, so the first row ends in an empty cell and the second
        // begins with one.
        QTest::newRow("references left out follow the previous cell and row")
            << QByteArray("<row><c><v>1</v></c><c><v>2</v></c></row><row><c "
                          "r=\"B2\"><v>4</v></c><c><v>5</v></c></row>")
            << QStringList{"1|2|", "|4|5"};
        QTest::newRow("two used columns give rows of two cells")
            << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"
                          "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>4</v></c></row>")
            << QStringList{"1|2", "3|4"};
        // Index 99 is past the five strings and B1 has no value, so neither widens the range. It
        // consists of C3 alone, and the result is one row with one cell.
        QTest::newRow("empty cells and a shared-string index out of range give no used cell")
            << QByteArray("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>99</v></c><c r=\"B1\"/></row>"
                          "<row r=\"3\"><c r=\"C3\"><v>8</v></c></row>")
            << QStringList{"8"};
        // The sheet can still be selected; it just has no rows.
        QTest::newRow("empty sheet") << QByteArray() << QStringList{};
    }
    void cells()
    {
        QFETCH(QByteArray, sheetData);
        QFETCH(QStringList, rows);
        const QString path = workbook(QStringLiteral("cells.xlsx"), {sheetData});
        QVERIFY(!path.isEmpty());
        QCOMPARE(readSheet(path, 1), rows);
    }

    // The text runs of an item are joined, with the space after Li kept, and the text inside rPh,
    // a reading aid, is left out. The result is "Li Ming" without a trailing "li".
    void richTextWithoutPhoneticReading()
    {
        const QString path = m_dir.filePath(QStringLiteral("rich.xlsx"));
        // The workbook is written with no strings, so index 0 of A1 resolves only through the part
        // put in below.
        QVERIFY(XlsxWriter::writeWorkbook(path, {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"}, {}));
        // Replace the shared strings by one rich-text item with a phonetic run.
        QuaZip zip(path);
        QVERIFY(zip.open(QuaZip::mdUnzip));
        XlsxWriter::Entries entries;
        for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
            QuaZipFile file(&zip);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QByteArray data = file.readAll();
            if (zip.getCurrentFileName() == QLatin1String("xl/sharedStrings.xml"))
                data = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si>"
                       "<r><rPr><b/></rPr><t>Li </t></r><r><t xml:space=\"preserve\">Ming</t></r>"
                       "<rPh sb=\"0\" eb=\"1\"><t>li</t></rPh></si></sst>";
            entries << qMakePair(zip.getCurrentFileName(), data);
        }
        // The archive is closed before the same path is written again.
        zip.close();
        QVERIFY(XlsxWriter::writeZip(path, entries));
        QCOMPARE(readSheet(path, 1), QStringList{"Li Ming"});
    }

    void sheetsAreChosenByIndexFromOne()
    {
        const QString path =
            workbook(QStringLiteral("sheets.xlsx"), {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
                                                     "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"});
        // The two sheets differ only in the value of A1, which tells them apart.
        QCOMPARE(readSheet(path, 1), QStringList{"1"});
        QCOMPARE(readSheet(path, 2), QStringList{"2"});

        ExcelBase excel;
        QVERIFY(excel.open(path));
        QList<QList<QVariant>> rows;
        excel.readUsedRange(rows);
        QVERIFY2(rows.isEmpty(), "no sheet is current right after open");
        // With two sheets, 0 and 3 are the nearest indexes outside the valid range on either side.
        QVERIFY(!excel.selectSheet(0));
        QVERIFY(!excel.selectSheet(3));
        excel.readUsedRange(rows);
        QVERIFY2(rows.isEmpty(), "a failed selection leaves no current sheet");
        // A failed selection does not spoil the open workbook: a valid index still works
        // afterwards. This selection also gives close() a current sheet to drop, so the empty read
        // after it means something.
        QVERIFY(excel.selectSheet(2));
        excel.close();
        excel.readUsedRange(rows);
        QVERIFY(rows.isEmpty());
        // After close() there is no workbook left to select from.
        QVERIFY(!excel.selectSheet(1));
    }

    void unreadableFilesDoNotOpen_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not a zip") << "text.xlsx" << QByteArray("No,Group,Name\n1,1,Ann\n");
        QTest::newRow("missing file") << "" << QByteArray();
    }
    void unreadableFilesDoNotOpen()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        // An empty name in the data stands for the missing file: nothing is written, and the path
        // of a file that does not exist is used.
        QString path = m_dir.filePath(QStringLiteral("absent.xlsx"));
        if (!name.isEmpty()) {
            path = m_dir.filePath(name);
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        ExcelBase excel;
        QVERIFY(!excel.open(path));
        // A failed open() leaves nothing behind that could be selected.
        QVERIFY(!excel.selectSheet(1));
    }

    // Being a valid zip is not enough: without the workbook's parts open() has to fail.
    void zipWithoutWorkbookDoesNotOpen()
    {
        const QString path = m_dir.filePath(QStringLiteral("other.xlsx"));
        QVERIFY(XlsxWriter::writeZip(path, {{QStringLiteral("readme.txt"), "hello"}}));
        ExcelBase excel;
        QVERIFY(!excel.open(path));
    }

    void unreadableSheetsCannotBeSelected_data()
    {
        QTest::addColumn<QByteArray>("sheetData");
        // Two cells at opposite corners would span 17 billion cells.
        QTest::newRow("huge used range")
            << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                          "<row r=\"1048576\"><c r=\"XFD1048576\"><v>2</v></c></row>");
        // The cell is never closed before the row ends, so the XML is not well-formed.
        QTest::newRow("broken XML") << QByteArray("<row r=\"1\"><c r=\"A1\"><v>1</v></row>");
        // 2147483647 is the largest 32-bit signed integer. The next row has no number of its own,
        // so counting on from there would overflow.
        QTest::newRow("row after the largest row number")
            << QByteArray("<row r=\"2147483647\"/><row><c><v>1</v></c></row>");
        // A sheet ends at row 1048576, so this row is one too far.
        QTest::newRow("row past the sheet's last row") << QByteArray(
            "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"1048577\"><c><v>2</v></c></row>");
        // The second row takes its number from the one before it and lands on 1048577, so the
        // limit must hold for counted rows as well as for numbered ones.
        QTest::newRow("row without a number after the sheet's last row")
            << QByteArray("<row r=\"1048576\"><c><v>1</v></c></row><row><c><v>2</v></c></row>");
        // Row numbers start at 1.
        QTest::newRow("row number zero") << QByteArray("<row r=\"0\"><c><v>1</v></c></row>");
    }
    void unreadableSheetsCannotBeSelected()
    {
        QFETCH(QByteArray, sheetData);
        const QString path = workbook(QStringLiteral("bad.xlsx"), {sheetData});
        ExcelBase excel;
        // A bad sheet does not stop the workbook from opening; the fault shows when the sheet is
        // selected, and no rows can be read after that.
        QVERIFY(excel.open(path));
        QVERIFY(!excel.selectSheet(1));
        QList<QList<QVariant>> rows;
        excel.readUsedRange(rows);
        QVERIFY(rows.isEmpty());
    }

    // Every relationship of the workbook that names shared strings names the same part: it is read
    // once, so the index after its last string is past the end.
    void sharedStringsAreReadOnce()
    {
        // The cells use index 1, which is Group, and index 5, the first one past the five strings.
        // Were the part read twice, index 5 would be No. The number in C1 keeps B1 inside the used
        // range, so its lack of text shows as the empty cell in "Group||7".
        const QString path = workbook(QStringLiteral("repeated.xlsx"),
                                      {"<row r=\"1\"><c r=\"A1\" t=\"s\"><v>1</v></c>"
                                       "<c r=\"B1\" t=\"s\"><v>5</v></c><c r=\"C1\"><v>7</v></c></row>"});
        // The replacement drops the writer's own relationships, so the one for the worksheet is
        // written again; sheet 1 is still to be found through it.
        QByteArray rels =
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/"
            "2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>";
        // Forty relationships with different ids, all pointing to one target.
        for (int i = 0; i < 40; ++i)
            rels += "<Relationship Id=\"rIdS" + QByteArray::number(i) +
                    "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                    "sharedStrings\" Target=\"sharedStrings.xml\"/>";
        rels += "</Relationships>";
        QVERIFY(replaceEntries(path, {{QStringLiteral("xl/_rels/workbook.xml.rels"), rels}}));
        QCOMPARE(readSheet(path, 1), QStringList{"Group||7"});
    }

    // The bound counts the strings, so a small part of empty strings cannot fill the memory.
    void tooManySharedStringsMakeTheWorkbookUnreadable_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("opens");
        // The bound itself is still allowed.
        QTest::newRow("at the bound") << int(VloXlsxBook::kMaxSharedStrings) << true;
        QTest::newRow("one more") << int(VloXlsxBook::kMaxSharedStrings) + 1 << false;
    }
    void tooManySharedStringsMakeTheWorkbookUnreadable()
    {
        QFETCH(int, count);
        QFETCH(bool, opens);
        const QString path =
            workbook(QStringLiteral("strings.xlsx"), {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
        QByteArray strings = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
        // An empty item takes five bytes and has no text, yet it counts as one string. The cell in
        // the sheet is a number and uses none of them, so the count alone decides whether the
        // workbook opens.
        strings += QByteArray("<si/>").repeated(count);
        strings += "</sst>";
        QVERIFY(replaceEntries(path, {{QStringLiteral("xl/sharedStrings.xml"), strings}}));
        ExcelBase excel;
        QCOMPARE(excel.open(path), opens);
    }

    // The bound on a part's size holds for the shared strings, which are read as they are inflated.
    void oversizedSharedStringsMakeTheWorkbookUnreadable()
    {
        const QString path =
            workbook(QStringLiteral("long.xlsx"), {"<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"});
        // The text by itself is kMaxPartSize bytes, so the markup around it takes the part over
        // the bound. A single repeated letter compresses very well, so the zip stays small and its
        // size on disk says little about the part.
        const QByteArray strings =
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>" +
            QByteArray(int(VloXlsxBook::kMaxPartSize), 'a') + "</t></si></sst>";
        QVERIFY(replaceEntries(path, {{QStringLiteral("xl/sharedStrings.xml"), strings}}));
        ExcelBase excel;
        QVERIFY(!excel.open(path));
    }

    // The extension must be recognised without regard to case.
    void upperCaseExtensionIsReadDirectly()
    {
        const QString path =
            workbook(QStringLiteral("LIST.XLSX"), {"<row r=\"1\"><c r=\"A1\"><v>9</v></c></row>"});
        QCOMPARE(readSheet(path, 1), QStringList{"9"});
    }

    void officeFormatsReadLikeTheirCsvTwin_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("ods") << "ods";
        QTest::newRow("xls") << "xls";
    }
    void officeFormatsReadLikeTheirCsvTwin()
    {
        QFETCH(QString, format);
        // The test needs an installed LibreOffice, both to make the spreadsheet and to have a
        // format worth comparing, so it is skipped without one.
        const QString office = VloOfficeConverter::findOffice();
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");

        const QString csv = m_dir.filePath(QStringLiteral("twin.csv"));
        {
            // The inner block closes the file, so its content is on disk before LibreOffice opens
            // it.
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("No,Group,Name\n1,1,Ann\n5,2,\"Lee, Jo\"\n12,3,\xe5\xbc\xa0\xe4\xb8\x89\n60,1,Bob\n");
        }
        QTemporaryDir work;
        const QString spreadsheet = XlsxWriter::convertCsv(office, csv, format, work.path());
        QVERIFY2(!spreadsheet.isEmpty(), "LibreOffice made the spreadsheet");

        // VloCsvReader skips the header while the sheet contains it, so it is added by hand.
        QStringList expected{QStringLiteral("No|Group|Name")};
        VloCsvReader::Rows csvRows;
        QVERIFY(VloCsvReader::read(csv, csvRows));
        for (const auto& row : csvRows) {
            QStringList cells;
            for (const std::string& cell : row.second)
                cells << QString::fromStdString(cell);
            expected << cells.join(QLatin1Char('|'));
        }
        // Both ways of reading must give the same text per cell, for instance 12 and not 12.0, and
        // the quoted name with its comma as one cell.
        QCOMPARE(readSheet(spreadsheet, 1), expected);
    }

    void converterWithoutProgramFails()
    {
        // An empty program path makes the converter unavailable, and convert() then reports
        // failure by an empty result path.
        const VloOfficeConverter converter{QString()};
        QVERIFY(!converter.isAvailable());
        QTemporaryDir work;
        QVERIFY(
            converter.convert(m_dir.filePath(QStringLiteral("x.ods")), QStringLiteral("xlsx"), work.path())
                .isEmpty());
    }

    // Running, as opposed to gone or ended and not yet reaped.
    static bool isRunning(pid_t pid)
    {
        // value(0) gives an empty array when there are no fields, so a process whose stat entry
        // cannot be read counts as not running. Z is the state of a process that has ended but was
        // not yet reaped.
        const QByteArray state = VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid)).value(0);
        return !state.isEmpty() && state != "Z";
    }

    // The office program is a launcher that runs the office as its own child; a run that hangs
    // must end both, not leave the child working on.
    void hangingConversionEndsWithEveryProcessItStarted()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString childPid = work.filePath(QStringLiteral("child.pid"));
        const QString office = work.filePath(QStringLiteral("office.sh"));
        {
            QFile script(office);
            QVERIFY(script.open(QIODevice::WriteOnly));
            // The script starts a sleep in the background, stores its process id, and waits for
            // it. The launcher therefore hangs for as long as its child lives, and 600 seconds is
            // far beyond the converter's limit.
            script.write("#!/bin/sh\nsleep 600 &\necho $! > '" + childPid.toUtf8() + "'\nwait\n");
        }
        // The script must be executable before the converter can start it as the office program.
        QVERIFY(QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString source = work.filePath(QStringLiteral("list.ods"));
        {
            QFile file(source);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The content need not be a real spreadsheet, as the script never looks at it.
            file.write("cells");
        }

        // Long enough for a busy machine to run the script as far as its wait.
        const VloOfficeConverter converter(office, 3000);
        // The script makes no output and does not end in time, so the converter has to give up and
        // return an empty path.
        QVERIFY(converter.convert(source, QStringLiteral("xlsx"), work.path()).isEmpty());

        QFile pidFile(childPid);
        QVERIFY2(pidFile.open(QIODevice::ReadOnly),
                 "the office script was ended before it started its child");
        // echo adds a line feed, which trimmed() removes. An empty or unreadable id becomes 0 and
        // fails the next check, so the test cannot pass by looking at a wrong process.
        const pid_t child = pidFile.readAll().trimmed().toInt();
        QVERIFY(child > 0);
        // A process that was told to end may take a moment to go, so the state is polled up to the
        // time limit instead of checked once.
        VLO_TRY_VERIFY_WITH_TIMEOUT(!isRunning(child), VloWait::kChildWaitMs);
    }
};

QTEST_GUILESS_MAIN(TestExcelBase)
#include "tst_syshandle_excelbase.moc"
