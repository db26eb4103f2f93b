/*
 * Imports class lists from CSV and spreadsheet files and checks which students end up in storage.
 * Each case runs in its own TestAppFolder with the services started afresh, so a new class is
 * found by comparing the class count before and after the import. Most cases write a list, import
 * it through VloImport and read the students back through VloClass as short text lines. Where the
 * exact number of stored rows matters, a KeyedDatabase connection counts them in the table itself,
 * because a set of students could hide duplicates.
 */
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloClass.h"
#include "VloHandle.h"
#include "VloImport.h"
#include "VloOfficeConverter.h"
#include "XlsxWriter.h"

#include <QtTest>

#include <memory>

namespace {

using Students = std::set<sStudentInfo>;

// Gives each student as DeviceId|GroupId|StudentName in the order of the set. That is why the
// expected lists run by rising pen number and not in the order of the file.
QStringList describe(const Students& students)
{
    QStringList out;
    for (const sStudentInfo& s : students)
        out << QStringLiteral("%1|%2|%3")
                   .arg(s.DeviceId)
                   .arg(s.GroupId)
                   .arg(QString::fromStdString(s.StudentName));
    return out;
}

// Pen 3 comes before pen 1, and one name holds a comma inside quotes, so the expected list also
// shows that the order and the quoting are handled.
const QByteArray kCsv = "No,Group,Name\n3,1,\"Lee, Jo\"\n1,2,Ann\n";
const QStringList kCsvStudents{"1|2|Ann", "3|1|Lee, Jo"};

// A header row and the students 1 and 3 as a spreadsheet.
const QByteArray kSheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No</t></is></c></row>"
                          "<row r=\"2\"><c r=\"A2\"><v>3</v></c><c r=\"B2\"><v>1</v></c>"
                          "<c r=\"C2\" t=\"inlineStr\"><is><t>Lee, Jo</t></is></c></row>"
                          "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>2</v></c>"
                          "<c r=\"C3\" t=\"inlineStr\"><is><t>Ann</t></is></c></row>";

} // namespace

class TestClassImport : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;

    // Asked for anew each time, because TestAppFolder clears the VloClass singleton around each
    // case and a kept pointer could go stale.
    VloClass* model() { return VloClass::instance(); }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_app->file(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QString();
        // The file is closed when it goes out of scope, so the content is on disk before the
        // caller imports it.
        file.write(content);
        return path;
    }

    // The students of the class imported last, or "<none>" when no class was added.
    QStringList lastClassStudents(int classesBefore)
    {
        // Class indexes count from 0, so the count before the import is the index of the new
        // class: with 2 classes before, it is at index 2 and the count is now 3. The texts in
        // angle brackets make a failed comparison show which step went wrong.
        if (model()->classCount() != classesBefore + 1)
            return {QStringLiteral("<none>")};
        Students students;
        if (!model()->getClassStuInfo(model()->classID(classesBefore), students))
            return {QStringLiteral("<unread>")};
        return describe(students);
    }

    QStringList importAndRead(const QString& path)
    {
        // Must be read before the import, as lastClassStudents uses it both to detect the new
        // class and to find it.
        const int before = model()->classCount();
        if (!VloImport::instance()->import(path, QStringLiteral("imported")))
            return {QStringLiteral("<refused>")};
        return lastClassStudents(before);
    }

private slots:
    void init()
    {
        // The folder and its database keys are set up before initVloHandle, so that the services
        // started there work on this case's own files.
        m_app = std::make_unique<TestAppFolder>();
        QVERIFY(m_app->isValid());
        initVloHandle();
    }
    void cleanup()
    {
        // The reverse of init: the handle is shut down while its folder and settings still exist,
        // and then the folder is removed.
        uninitVloHandle();
        m_app.reset();
    }

    void readerFollowsTheExtension_data()
    {
        // Upper and lower case make no difference, and only the last extension counts, so
        // list.csv.xlsx has to be read as a spreadsheet.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("spreadsheet");
        QTest::newRow(".csv") << "list.csv" << false;
        QTest::newRow(".CSV") << "LIST.CSV" << false;
        QTest::newRow(".Csv") << "list.Csv" << false;
        QTest::newRow(".csv.xlsx") << "list.csv.xlsx" << true;
        QTest::newRow(".xlsx") << "list.xlsx" << true;
    }
    void readerFollowsTheExtension()
    {
        QFETCH(QString, name);
        QFETCH(bool, spreadsheet);
        QString path = m_app->file(name);
        // The content matches the kind of reader expected. With the wrong reader the list would
        // not come out as kCsvStudents.
        if (spreadsheet)
            QVERIFY(XlsxWriter::writeWorkbook(path, {kSheet}, {}));
        else
            path = writeFile(name, kCsv);
        QCOMPARE(importAndRead(path), kCsvStudents);
    }

    void unreadableListsStoreNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("sheet");
        // Both contents are empty, so the test writes no file and the path leads nowhere.
        QTest::newRow("missing CSV") << "missing.csv" << QByteArray() << QByteArray();
        QTest::newRow("CSV text under a spreadsheet name") << "list.xlsx" << kCsv << QByteArray();
        // The archive itself is sound, but its cell is never closed, so the failure comes from
        // parsing the sheet.
        QTest::newRow("broken sheet")
            << "broken.xlsx" << QByteArray() << QByteArray("<row><c><v>1</v></row>");
    }
    void unreadableListsStoreNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, sheet);
        const QString path = m_app->file(name);
        if (!sheet.isEmpty())
            QVERIFY(XlsxWriter::writeWorkbook(path, {sheet}, {}));
        else if (!content.isEmpty())
            QVERIFY(!writeFile(name, content).isEmpty());
        // The count shows that a refused import leaves no empty class behind.
        const int before = model()->classCount();
        QVERIFY(!VloImport::instance()->import(path, QStringLiteral("x")));
        QCOMPARE(model()->classCount(), before);
    }

    // A list of 1001 rows with names of 100 characters: names are cut to 64 characters, and of a
    // CSV list (pens 1 to 60 over and over) the first 1000 rows are stored. Spreadsheet rows are
    // keyed by their pen number, and storage keeps pens up to 60 only.
    void listsAreBounded_data()
    {
        QTest::addColumn<bool>("spreadsheet");
        QTest::newRow("CSV") << false;
        QTest::newRow("spreadsheet") << true;
    }
    void listsAreBounded()
    {
        QFETCH(bool, spreadsheet);
        const QByteArray name(100, 'n');
        QByteArray csv = "No,Group,Name\n";
        QByteArray sheet = "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>No</t></is></c></row>";
        for (int i = 1; i <= 1001; ++i) {
            // Runs from 1 to 60 and starts again: i = 60 gives pen 60 and i = 61 gives pen 1.
            const QByteArray pen = QByteArray::number((i - 1) % 60 + 1);
            // Row 1 is the header, so student i stands in row i + 1 and the last one in row 1002.
            const QByteArray r = QByteArray::number(i + 1);
            csv += pen + ",1," + name + "\n";
            // The row's own number keys it, as a spreadsheet's first cell does.
            sheet += "<row r=\"" + r + "\"><c r=\"A" + r + "\"><v>" + QByteArray::number(i) +
                     "</v></c><c r=\"B" + r + "\"><v>1</v></c><c r=\"C" + r + "\" t=\"inlineStr\"><is><t>" +
                     name + "</t></is></c></row>";
        }
        QString path = m_app->file(QStringLiteral("big.xlsx"));
        if (spreadsheet)
            QVERIFY(XlsxWriter::writeWorkbook(path, {sheet}, {}));
        else
            path = writeFile(QStringLiteral("big.csv"), csv);
        const int before = model()->classCount();
        QVERIFY(VloImport::instance()->import(path, QStringLiteral("big")));
        QCOMPARE(model()->classCount(), before + 1);

        // Read from the table because the CSV list repeats the same pen, group and name, and a set
        // of students could merge those rows.
        KeyedDatabase db(m_app->file(QStringLiteral("storage.dat")), TestAppFolder::kStorageKey);
        const std::string classId = std::to_string(model()->classID(before));
        // The three numbers are joined into one text because column() returns only the first
        // column. Equal minimum and maximum lengths prove that each name was cut to 64. The CSV
        // list loses its 1001st row, while of the spreadsheet's numbers 1 to 1001 only 1 to 60 are
        // kept.
        QCOMPARE(db.column("select count(*) || '|' || min(length(StudentName)) || '|' || "
                           "max(length(StudentName)) from T_VLO_STU where ClassID=" +
                           classId),
                 std::vector<std::string>{spreadsheet ? "60|64|64" : "1000|64|64"});
    }

    void spreadsheetRowsWithTheSameNumberShareOneRow()
    {
        // Rows 2 and 3 both start with 5: one table row of six cells, of which storage takes the
        // first three, so one student row is stored, not two.
        const QString path = m_app->file(QStringLiteral("same.xlsx"));
        // The merged row reads 5, 1, Ann, 5, 2, Bob, so its first three cells give 5|1|Ann and Bob
        // is lost. The names are shared strings: 0 is Ann, 1 is Bob and 2 is Cy.
        QVERIFY(XlsxWriter::writeWorkbook(path,
                                          {"<row r=\"1\"><c r=\"A1\"><v>0</v></c></row>"
                                           "<row r=\"2\"><c r=\"A2\"><v>5</v></c><c r=\"B2\"><v>1</v></c><c "
                                           "r=\"C2\" t=\"s\"><v>0</v></c></row>"
                                           "<row r=\"3\"><c r=\"A3\"><v>5</v></c><c r=\"B3\"><v>2</v></c><c "
                                           "r=\"C3\" t=\"s\"><v>1</v></c></row>"
                                           "<row r=\"4\"><c r=\"A4\"><v>2</v></c><c r=\"B4\"><v>1</v></c><c "
                                           "r=\"C4\" t=\"s\"><v>2</v></c></row>"},
                                          {"Ann", "Bob", "Cy"}));
        QCOMPARE(importAndRead(path), (QStringList{"2|1|Cy", "5|1|Ann"}));

        KeyedDatabase db(m_app->file(QStringLiteral("storage.dat")), TestAppFolder::kStorageKey);
        const int classId = model()->classID(model()->classCount() - 1);
        QCOMPARE(db.column("select count(*) from T_VLO_STU where ClassID=" + std::to_string(classId)),
                 std::vector<std::string>{"2"});
    }

    void spreadsheetWithTwoColumnsGivesEmptyNames()
    {
        // The rows have no third cell, and the students are still stored, with nothing after the
        // last bar.
        const QString path = m_app->file(QStringLiteral("two.xlsx"));
        QVERIFY(
            XlsxWriter::writeWorkbook(path,
                                      {"<row r=\"1\"><c r=\"A1\"><v>0</v></c><c r=\"B1\"><v>0</v></c></row>"
                                       "<row r=\"2\"><c r=\"A2\"><v>4</v></c><c r=\"B2\"><v>2</v></c></row>"
                                       "<row r=\"3\"><c r=\"A3\"><v>9</v></c><c r=\"B3\"><v>1</v></c></row>"},
                                      {}));
        QCOMPARE(importAndRead(path), (QStringList{"4|2|", "9|1|"}));
    }

    void officeSpreadsheetImportsLikeItsCsvTwin_data()
    {
        QTest::addColumn<QString>("format");
        QTest::newRow("ods") << "ods";
        QTest::newRow("xls") << "xls";
    }
    void officeSpreadsheetImportsLikeItsCsvTwin()
    {
        QFETCH(QString, format);
        const QString office = VloOfficeConverter::findOffice();
        if (office.isEmpty())
            QSKIP("LibreOffice is not installed");

        // Pen 60 is the last one kept and pen 61 is left out. The other rows cover a name outside
        // ASCII and a comma inside quotes.
        const QString csv =
            writeFile(QStringLiteral("twin.csv"), "No,Group,Name\n12,3,\xe5\xbc\xa0\xe4\xb8\x89\n1,1,Ann\n"
                                                  "5,2,\"Lee, Jo\"\n60,1,Bob\n61,1,Out of range\n");
        const QStringList fromCsv = importAndRead(csv);
        // The CSV result is checked against fixed values first. Otherwise two imports that fail in
        // the same way would compare as equal.
        QCOMPARE(fromCsv,
                 (QStringList{"1|1|Ann", "5|2|Lee, Jo", "12|3|" + QString::fromUtf8("张三"), "60|1|Bob"}));

        QTemporaryDir work;
        const QString spreadsheet = XlsxWriter::convertCsv(office, csv, format, work.path());
        QVERIFY2(!spreadsheet.isEmpty(), "LibreOffice made the spreadsheet");
        QCOMPARE(importAndRead(spreadsheet), fromCsv);

        // A name ending in ".csv.xls" is a spreadsheet too.
        const QString doubled = m_app->file(QStringLiteral("twin.csv.") + format);
        // QFile::copy does not overwrite, which is fine here because each format runs in a new
        // folder.
        QVERIFY(QFile::copy(spreadsheet, doubled));
        QCOMPARE(importAndRead(doubled), fromCsv);
    }
};

QTEST_GUILESS_MAIN(TestClassImport)
#include "tst_syshandle_classimport.moc"
