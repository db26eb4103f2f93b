/*
 * Checks what the storage engine does when it starts: which tables it builds, how it is keyed, and
 * how it fails when a file is missing, wrongly keyed, not openable or not writable. Most tests
 * follow one path: create a directory, start and stop an engine there, then look at the file with
 * the sqlcipher shell, a separate process that shares no state with the engine. The failure tests
 * run one common list of operations against a broken engine and compare the error text after each.
 * Settings and files must be prepared before the engine is constructed, because that is when it
 * opens its databases.
 */
#include "CHistoryStorageMgr.h"
#include "CStorageInterface.h"
#include "StorageTestSupport.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QDir>
#include <QtTest>

#include <csignal>
#include <functional>
#include <memory>

#include <sys/resource.h>

namespace {

// In the order of "order by name", since the tests compare the shell's list directly.
// "sqlite_sequence" is appended last because small letters sort after capitals.
const QStringList kTables = {"T_VLO_CLASS",  "T_VLO_NOTE",       "T_VLO_STU",
                             "T_VLO_TRAILS", "T_VLO_USERKEYMGR", "T_VLO_VERSION"};

// Column rows as the shell prints "PRAGMA table_info": cid|name|type|notnull|default|pk.
QStringList columnRows(const QStringList& columns)
{
    // The position becomes the cid, so "ClassID|INTEGER|1||1" at index 0 turns into
    // "0|ClassID|INTEGER|1||1". A column that is moved or inserted therefore shows up as a
    // difference.
    QStringList rows;
    for (int i = 0; i < columns.size(); ++i)
        rows << QStringLiteral("%1|%2").arg(i).arg(columns[i]);
    return rows;
}

// Ends the column lists of T_VLO_VERSION, T_VLO_NOTE and T_VLO_TRAILS.
const QStringList kReserved = {"RESERVED_INTEGER_1|INTEGER|0||0", "RESERVED_INTEGER_2|INTEGER|0||0",
                               "RESERVED_FLOAT_1|REAL|0||0",      "RESERVED_FLOAT_2|REAL|0||0",
                               "RESERVED_STRING_1|TEXT|0||0",     "RESERVED_STRING_2|TEXT|0||0",
                               "RESERVED_DATE_1|TEXT|0||0",       "RESERVED_DATE_2|TEXT|0||0"};

// Returns the shell's output, or the exit code and error text in its place, so that a failing
// QCOMPARE prints the reason. Trimming removes the final newline, which would otherwise add an
// empty entry when callers split the text.
QString shellText(const QString& db, const QString& sql, const QString& key = QStringLiteral("fimbrask"))
{
    const ShellResult r = runSqlcipher(db, key, sql);
    return r.exitCode == 0 ? r.out.trimmed() : QStringLiteral("<error %1: %2>").arg(r.exitCode).arg(r.err);
}

using Call = std::function<bool(CStorageInterface&)>;

// Every public operation of the engine, each with its own out arguments.
QVector<QPair<const char*, Call>> allOperations()
{
    // The name goes into the failure message. getNotePageCount() is not in the list because it
    // leaves the error text alone; wrongKeyFailsEveryOperation() checks it separately. The ids are
    // arbitrary, as the list is run only on engines whose operations must all fail.
    return {
        {"saveSinglenTrail",
         [](CStorageInterface& s) {
             tagTrails t;
             return s.saveSinglenTrail(&t);
         }},
        {"getNoteTrails",
         [](CStorageInterface& s) {
             std::vector<tagTrails> v;
             return s.getNoteTrails(v, 1);
         }},
        {"insertNotePage", [](CStorageInterface& s) { return s.insertNotePage(1); }},
        {"deleteNotePage", [](CStorageInterface& s) { return s.deleteNotePage(1, 1); }},
        {"deleteNotePageContent", [](CStorageInterface& s) { return s.deleteNotePageContent(1, 1); }},
        {"deleteNotePageTrails", [](CStorageInterface& s) { return s.deleteNotePageTrails(1, 1); }},
        {"deleteNotePageImage", [](CStorageInterface& s) { return s.deleteNotePageImage(1, 1); }},
        {"deleteTrails", [](CStorageInterface& s) { return s.deleteTrails(); }},
        {"getTeachData",
         [](CStorageInterface& s) {
             std::map<int, std::vector<std::string>> m;
             return s.getTeachData(m);
         }},
        {"deleteTeachTrails", [](CStorageInterface& s) { return s.deleteTeachTrails(); }},
        {"saveNoteTrails", [](CStorageInterface& s) { return s.saveNoteTrails(1, {tagTrails()}, 1, true); }},
        {"createNote",
         [](CStorageInterface& s) {
             tagNote n;
             return s.createNote(n);
         }},
        {"updateNote", [](CStorageInterface& s) { return s.updateNote(tagNote()); }},
        {"getNoteList",
         [](CStorageInterface& s) {
             std::vector<tagNote> v;
             return s.getNoteList(v);
         }},
        {"deleteNote", [](CStorageInterface& s) { return s.deleteNote(1); }},
        {"getAllClassInfo",
         [](CStorageInterface& s) {
             std::vector<sClassInfo> v;
             return s.getAllClassInfo(v);
         }},
        {"getClassStudentInfo",
         [](CStorageInterface& s) {
             std::set<sStudentInfo> v;
             return s.getClassStudentInfo(1, v);
         }},
        {"importClassInfo",
         [](CStorageInterface& s) {
             int id = 0;
             return s.importClassInfo(id, "c", {{1, {"1", "1", "n"}}});
         }},
        {"deleteClass", [](CStorageInterface& s) { return s.deleteClass(1); }},
        {"getAppUniqueKey",
         [](CStorageInterface& s) {
             std::string k;
             return s.getAppUniqueKey(k);
         }},
    };
}

// Checks that every history query fails with its failure value.
void verifyHistoryFails(CHistoryStorageMgr* history)
{
    // A failed check here returns from this helper only; the calling test carries on with its next
    // line.
    QVERIFY(history);
    std::list<sSubjectInfo> subjects;
    QVERIFY(!history->getSubjectTotal("2000-01-01", "2100-01-01", subjects));
    std::map<unsigned int, std::pair<std::string, std::string>> byId;
    QVERIFY(!history->getKnowledgeTotalBySubject(1, byId));
    std::list<sKnowledgeInfo> found;
    QVERIFY(!history->searchKnowledge("", found));
    // Must still be 77 at the end: a failed query may not write its out argument.
    unsigned int classId = 77;
    QCOMPARE(history->getClassIdBySubjectId(1, classId), (unsigned short)2);
    QCOMPARE(classId, 77u);
}

} // namespace

class TestStorageSchema : public QObject
{
    Q_OBJECT

private slots:
    // Covers a start in an empty directory: the file must be unreadable without the key, and hold
    // exactly the expected tables and one version row with it.
    void firstStartCreatesKeyedSchema()
    {
        AppDirFixture dir;
        QVERIFY(dir.isValid());
        const QString db = dir.file("storage.dat");
        {
            // The block ends the engine before the file is examined, so the shell sees a closed
            // database.
            CStorageInterface storage;
            QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString());
        }
        QVERIFY(QFileInfo(db).size() > 0);
        // An unencrypted SQLite file begins with this text, so its absence is the first sign that
        // the key was applied.
        QVERIFY(!fileHead(db, 16).startsWith("SQLite format 3"));
        // Without a key the shell must fail on its first real read.
        const ShellResult plain = runSqlcipher(db, QString(), "select name from sqlite_master;");
        QVERIFY(plain.exitCode != 0);
        QVERIFY2(plain.err.contains("file is encrypted or is not a database"), qPrintable(plain.err));

        // SQLite adds "sqlite_sequence" by itself as soon as a table uses AUTOINCREMENT.
        QCOMPARE(
            shellText(db, "select name from sqlite_master where type='table' order by name;").split('\n'),
            QStringList(kTables) << "sqlite_sequence");
        // Only SQLite's own automatic index of the text key; no index, view or trigger of ours.
        QCOMPARE(shellText(db, "select type || ':' || name from sqlite_master where type != 'table';"),
                 QStringLiteral("index:sqlite_autoindex_T_VLO_USERKEYMGR_1"));
        // Joins the row count and the version in one value, so "1:3.1.1" proves both that there is
        // a single row and what it holds.
        QCOMPARE(shellText(db, "select count(*) || ':' || VersionNumber from T_VLO_VERSION;"),
                 QStringLiteral("1:3.1.1"));
    }

    // A first start that ended before its schema was written leaves an empty file (SQLite creates
    // the file when it opens it); the next start must still build the schema.
    void emptyFileGetsTheSchema_data()
    {
        QTest::addColumn<bool>("killedMidTransaction");
        QTest::newRow("empty file") << false;
        QTest::newRow("killed before the first commit") << true;
    }
    void emptyFileGetsTheSchema()
    {
        QFETCH(bool, killedMidTransaction);
        AppDirFixture dir;
        const QString db = dir.file("storage.dat");
        if (killedMidTransaction) {
            // A writer killed inside its first transaction: an empty file and a hot journal.
            VloStartedProgram shell;
            // The shell reads its commands from standard input, which stays open, so it waits
            // inside the transaction instead of ending and tidying up.
            shell.start(QStringLiteral(VLO_SQLCIPHER_TOOL), {QStringLiteral("-batch"), db});
            QVERIFY(shell.waitForStarted(VloWait::kChildWaitMs));
            shell.write("PRAGMA key='fimbrask';\nbegin transaction;\ncreate table a(x);\n");
            // The journal appears when the transaction first changes something. Killing earlier
            // could leave no journal, and the case would be the same as the plain empty file.
            VLO_TRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(db + "-journal"), VloWait::kChildWaitMs);
            shell.killOnPurpose();
        } else {
            QFile empty(db);
            QVERIFY(empty.open(QIODevice::WriteOnly));
            empty.close();
        }
        // Both cases must start from a database file of zero bytes, otherwise the test would not
        // reach the situation it is about.
        QCOMPARE(QFileInfo(db).size(), 0);
        {
            CStorageInterface storage;
            QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString());
            // A real operation as well, since an empty error text alone would not prove that the
            // tables can be used.
            QVERIFY(storage.deleteTrails());
        }
        QCOMPARE(
            shellText(db, "select name from sqlite_master where type='table' order by name;").split('\n'),
            QStringList(kTables) << "sqlite_sequence");
        QCOMPARE(shellText(db, "select count(*) || ':' || VersionNumber from T_VLO_VERSION;"),
                 QStringLiteral("1:3.1.1"));
    }

    // Each entry is name|type|notnull|default|pk; columnRows() puts the position in front.
    void columnsInOrder_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        QTest::newRow("T_VLO_VERSION")
            << "T_VLO_VERSION"
            << (QStringList{"ID|INTEGER|1||1", "VersionNumber|TEXT|1||0", "VersionExplain|TEXT|0||0",
                            "VersionUpdateTime|TEXT|0||0", "IsEnable|INTEGER|1|1|0"}
                << kReserved);
        // A text primary key, not an integer one, which is why SQLite keeps an automatic index for
        // this table.
        QTest::newRow("T_VLO_USERKEYMGR") << "T_VLO_USERKEYMGR" << QStringList{"appUniqueKey|CHAR(64)|0||1"};
        QTest::newRow("T_VLO_CLASS") << "T_VLO_CLASS"
                                     << QStringList{"ClassID|INTEGER|1||1", "ClassName|CHAR(32)|0||0"};
        // Types are compared letter by letter as declared. SQLite gives integer affinity to a type
        // name that contains "INT", so INTEGE columns store numbers as integers too.
        QTest::newRow("T_VLO_STU") << "T_VLO_STU"
                                   << QStringList{"ClassID|INTEGE|0||0", "DeviceId|INTEGE|0||0",
                                                  "GroupId|INTEGE|0||0", "StudentName|CHAR(32)|0||0"};
        QTest::newRow("T_VLO_NOTE") << "T_VLO_NOTE"
                                    << (QStringList{"NoteID|INTEGER|1||1", "NoteKey|TEXT|1||0",
                                                    "NoteName|TEXT|0||0", "NoteCreateTime|TEXT|0||0",
                                                    "NoteUpdateTime|TEXT|0||0",
                                                    "NoteDeviceType|INTEGER|1|1|0",
                                                    "NoteOrientation|INTEGER|1|1|0", "NoteType|INTEGER|1|1|0",
                                                    "DeviceWidth|INTEGER|0||0", "DeviceHeight|INTEGER|0||0"}
                                        << kReserved);
        QTest::newRow("T_VLO_TRAILS")
            << "T_VLO_TRAILS"
            << (QStringList{"Trail_ID|INTEGER|1||1", "Note_ID|INTEGER|0||0", "Trail_StartTime|TEXT|0||0",
                            "Trail_EndTime|TEXT|0||0", "Trail_Data|TEXT|0||0", "Trail_Color|TEXT|0||0",
                            "Trail_Type|INTEGER|0||0", "Page_Index|INTEGER|0||0", "Trail_Unique|INTEGER|0||0"}
                << kReserved);
    }
    void columnsInOrder()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        AppDirFixture dir;
        // Constructing the engine is enough to write the schema, and deleting it at once closes
        // the file for the shell.
        delete new CStorageInterface;
        QCOMPARE(shellText(dir.file("storage.dat"), QStringLiteral("PRAGMA table_info(%1);").arg(table))
                     .split('\n'),
                 columnRows(columns));
    }

    // Compares a full dump from before and after a second start. It includes sqlite_sequence,
    // whose counters would reveal an inserted row even if that row had been deleted again.
    void secondStartAddsNothing()
    {
        AppDirFixture dir;
        const QString db = dir.file("storage.dat");
        const QString everything = "select type, name, sql from sqlite_master order by name; "
                                   "select * from T_VLO_VERSION; select * from sqlite_sequence;";
        delete new CStorageInterface;
        const QString first = shellText(db, everything);
        {
            CStorageInterface storage;
            QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString());
        }
        QCOMPARE(shellText(db, everything), first);
        QCOMPARE(shellText(db, "select count(*) from T_VLO_VERSION;"), QStringLiteral("1"));
    }

    // The version row is written only when the table is empty. An existing row is not updated to
    // the current version, and a second row is neither removed nor a cause for another insert.
    void versionRowAtStart_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::addColumn<QString>("rows");
        QTest::newRow("other version stays") << "update T_VLO_VERSION set VersionNumber='2.0.9';"
                                             << "2.0.9";
        QTest::newRow("emptied table gets the row") << "delete from T_VLO_VERSION;"
                                                    << "3.1.1";
        QTest::newRow("two rows stay two") << "insert into T_VLO_VERSION(VersionNumber) values('9.9');"
                                           << "3.1.1\n9.9";
    }
    void versionRowAtStart()
    {
        QFETCH(QString, edit);
        QFETCH(QString, rows);
        AppDirFixture dir;
        const QString db = dir.file("storage.dat");
        delete new CStorageInterface;
        // The edit happens between two engine runs, so the second constructor finds it as the
        // state of an existing database.
        QCOMPARE(runSqlcipher(db, "fimbrask", edit).exitCode, 0);
        delete new CStorageInterface;
        QCOMPARE(shellText(db, "select VersionNumber from T_VLO_VERSION order by ID;"), rows);
    }

    // The keys come from the settings; the shipped values are only defaults.
    void keysAreSettings()
    {
        AppDirFixture dir;
        // Both keys are set before the engine is constructed; one that is already open would not
        // be opened again with them.
        VloAppSettings::setValue("StorageKey", "another storage key");
        VloAppSettings::setValue("SubjectStorageKey", "another subject key");
        delete new CStorageInterface;
        QCOMPARE(
            shellText(dir.file("storage.dat"), "select count(*) from T_VLO_VERSION;", "another storage key"),
            QStringLiteral("1"));
        // The default key must no longer open the file, which rules out that the setting was
        // ignored.
        QVERIFY(runSqlcipher(dir.file("storage.dat"), "fimbrask", "select count(*) from sqlite_master;")
                    .exitCode != 0);
        // The engine puts no tables into the subject file, so the shell creates one to give the
        // next check something to read.
        QCOMPARE(shellText(dir.file("studata.dat"), "create table x(a); select count(*) from x;",
                           "another subject key"),
                 QStringLiteral("0"));
        QVERIFY(runSqlcipher(dir.file("studata.dat"), "kelva582", "select * from x;").exitCode != 0);
    }

    // How a key is written into "vellopen.ini" by hand: the database must be keyed with the text
    // as written, and an empty value must never leave the file unencrypted.
    void keyTextsAsWrittenByHand_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("effectiveKey");
        QTest::newRow("plain") << QByteArray("StorageKey=plainkey") << "plainkey";
        // QSettings takes an unquoted comma in an INI value as a list separator and would deliver
        // "ab" and "cd". The engine must end up with the single text "ab,cd" again.
        QTest::newRow("unquoted comma") << QByteArray("StorageKey=ab,cd") << "ab,cd";
        QTest::newRow("quoted comma") << QByteArray("StorageKey=\"ab, cd\"") << "ab, cd";
        QTest::newRow("empty value") << QByteArray("StorageKey=") << "fimbrask";
    }
    void keyTextsAsWrittenByHand()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, effectiveKey);
        AppDirFixture dir;
        QFile ini(VloAppSettings::filePath());
        // Written as raw bytes, because setValue() would add quotes around a comma and hide the
        // case under test.
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write(line + '\n');
        ini.close();
        delete new CStorageInterface;
        const QString db = dir.file("storage.dat");
        // Checked apart from the query below, so that an unencrypted file is reported as exactly
        // that.
        QVERIFY(!fileHead(db, 16).startsWith("SQLite format 3"));
        QCOMPARE(shellText(db, "select VersionNumber from T_VLO_VERSION;", effectiveKey),
                 QStringLiteral("3.1.1"));
    }

    // SQLCipher checks a key only when it first reads a page. Construction therefore reports
    // nothing, and the error appears with the first operation.
    void wrongKeyFailsEveryOperation()
    {
        AppDirFixture dir;
        delete new CStorageInterface;
        VloAppSettings::setValue("StorageKey", "not the key");
        CStorageInterface storage;
        // The wrong key is not noticed while opening.
        QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString());

        // Preset to show that a failing getNotePageCount() does not touch its out argument.
        int pages = 42;
        QVERIFY(!storage.getNotePageCount(pages));
        QCOMPARE(pages, 42);
        QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString()); // left alone by this one

        for (const auto& op : allOperations()) {
            QVERIFY2(!op.second(storage), op.first);
            // 26 is SQLite's code for a file that is not a database, which is also what a wrong
            // key looks like. The engine has no name for this code, hence the UNKNOWN_ERROR
            // prefix.
            QCOMPARE(QString::fromStdString(storage.getErrorInfo()),
                     QStringLiteral("UNKNOWN_ERROR[26]: file is encrypted or is not a database"));
        }
        // Error texts may end up in logs, so they must not carry the key.
        QVERIFY(!QString::fromStdString(storage.getErrorInfo()).contains("not the key"));
    }

    // Runs the same file first with the right key and then with a wrong one, so that the second
    // failure can only come from the key.
    void wrongSubjectKeyFailsHistory()
    {
        AppDirFixture dir;
        QCOMPARE(runSqlcipher(
                     dir.file("studata.dat"), "kelva582",
                     "create table TSubject(ID INTEGER, ClassID INTEGER, SubjectName TEXT, SubjectDate TEXT);"
                     "create table TKnowledge(ID INTEGER, SubjectID INTEGER, KnowledgeName TEXT, "
                     "KnowledgeDate TEXT);"
                     "insert into TSubject values(1, 3, 'math', '2016-03-04 10:00:00');")
                     .exitCode,
                 0);
        {
            CStorageInterface storage;
            unsigned int classId = 0;
            QCOMPARE(storage.getHistoryMgr()->getClassIdBySubjectId(1, classId), (unsigned short)0);
            QCOMPARE(classId, 3u);
        }
        VloAppSettings::setValue("SubjectStorageKey", "not the key");
        CStorageInterface storage;
        verifyHistoryFails(storage.getHistoryMgr());
        // History errors are not the engine's: its error text stays empty, "storage.dat" works.
        QCOMPARE(QString::fromStdString(storage.getErrorInfo()), QString());
        QVERIFY(storage.deleteTrails());
    }

    // Opening creates the missing file, but without tables, so the history queries fail while the
    // main database goes on working.
    void missingSubjectFile()
    {
        AppDirFixture dir;
        CStorageInterface storage;
        QVERIFY(QFileInfo(dir.file("studata.dat")).isFile());
        verifyHistoryFails(storage.getHistoryMgr());
        QVERIFY(storage.deleteTrails());
    }

    void unopenableStorageFile()
    {
        AppDirFixture dir;
        // A directory with the file's name makes the open fail regardless of the rights the test
        // runs with.
        QVERIFY(QDir(dir.path()).mkdir("storage.dat"));
        CStorageInterface storage;
        // rfind() with position 0 tests for a prefix; the text after the code comes from SQLite
        // and is left open.
        QVERIFY2(storage.getErrorInfo().rfind("SQLITE_CANTOPEN[14]: ", 0) == 0,
                 storage.getErrorInfo().c_str());
        for (const auto& op : allOperations()) {
            QVERIFY2(!op.second(storage), op.first);
            // Here each operation replaces the open error with its own, unlike
            // schemaErrorStaysTheLastError(), where the first cause must remain.
            QCOMPARE(QString::fromStdString(storage.getErrorInfo()),
                     QStringLiteral("CPPSQLITE_ERROR[1000]: Database not open"));
        }
    }

    // A first start on a disk that takes no more bytes: every operation reports why the tables are
    // missing, not that they are. Files may not grow here, as on a full disk.
    void schemaErrorStaysTheLastError()
    {
        AppDirFixture dir;
        std::unique_ptr<CStorageInterface> storage;
        {
            // Writing past the size limit raises SIGXFSZ, which ends the process by default. With
            // the signal ignored the write fails with an error that SQLite can report.
            const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &limit), 0);
            const rlim_t soft = limit.rlim_cur;
            // Only the soft limit is lowered. The hard limit stays as it was, because an ordinary
            // process could not raise it again afterwards.
            limit.rlim_cur = 0;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            storage = std::make_unique<CStorageInterface>();
            limit.rlim_cur = soft;
            // The limit applies to the whole process, including output of the test itself, so it
            // is lifted as soon as the engine has been constructed.
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
            std::signal(SIGXFSZ, previous);
        }
        const std::string cause = storage->getErrorInfo();
        // Which of the two codes appears depends on how SQLite classes the failed write, so both
        // are accepted.
        QVERIFY2(cause.rfind("SQLITE_IOERR", 0) == 0 || cause.rfind("SQLITE_FULL", 0) == 0, cause.c_str());
        // The limit is lifted by now, yet each operation must still fail with the text from
        // construction. A message about a missing table would hide the real cause.
        for (const auto& op : allOperations()) {
            QVERIFY2(!op.second(*storage), op.first);
            QCOMPARE(storage->getErrorInfo(), cause);
        }
    }

    // SQLCipher and plain SQLite export the same symbols; only one of them may be in the process.
    void onlySqlcipherInProcess()
    {
        // Linux lists the files mapped into the process here, so a library pulled in indirectly by
        // another one is found too.
        QFile maps("/proc/self/maps");
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray text = maps.readAll();
        QVERIFY(text.contains("libsqlcipher.so"));
        QVERIFY(!text.contains("libsqlite3.so"));
    }
};

QTEST_GUILESS_MAIN(TestStorageSchema)
#include "tst_storageschema.moc"
