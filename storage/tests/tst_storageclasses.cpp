/*
 * Checks class import, class listing, student lookup, class deletion and the installation key of
 * the storage engine against a real keyed database file. Each test gets a new directory, a new
 * engine in it and a probe on the same file, so results can be checked through the engine's own
 * getters as well as by direct SQL. The order of setup matters: the engine is given no path and
 * builds its tables while it is constructed, so the directory must come first and the probe last.
 */
#include "CStorageInterface.h"
#include "StorageProbe.h"
#include "StorageTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <memory>

using Rows = std::map<int, std::vector<std::string>>;

class TestStorageClasses : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppDirFixture> m_dir;
    std::unique_ptr<CStorageInterface> m_storage;
    // Reads the file beside the engine, so it shows what has been committed rather than what the
    // engine holds in memory.
    std::unique_ptr<StorageProbe> m_db;

    // Gives one "device|group|name" string per student, such as "7|2|Ann". Sorting by rowid
    // returns the rows as they were inserted, which lets a test check the import order too.
    QStringList studentRows(int classId)
    {
        const QByteArray sql =
            QStringLiteral(
                "select DeviceId, GroupId, StudentName from T_VLO_STU where ClassID=%1 order by rowid")
                .arg(classId)
                .toUtf8();
        return m_db->rows(sql.constData());
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<AppDirFixture>();
        QVERIFY(m_dir->isValid());
        m_storage = std::make_unique<CStorageInterface>();
        m_db = std::make_unique<StorageProbe>(m_dir->file("storage.dat"), "fimbrask");
    }
    void cleanup()
    {
        // Reverse order of init(): both users of the file are closed before its directory goes
        // away.
        m_db.reset();
        m_storage.reset();
        m_dir.reset();
    }

    // The rules behind these rows: a device number must lie in 0 to 60, otherwise its row is
    // dropped while the import still succeeds. Numbers are read from the leading digits, after
    // blanks and a sign, and missing cells become 0 or an empty name.
    void importRow_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QStringList>("stored");
        QTest::newRow("full row") << QStringList{"7", "2", "Ann"} << QStringList{"7|2|Ann"};
        QTest::newRow("device above 60") << QStringList{"61", "1", "x"} << QStringList();
        QTest::newRow("negative device") << QStringList{"-1", "1", "y"} << QStringList();
        // "abc" converts to 0, which is inside the device range, so the row is kept.
        QTest::newRow("device text without digits reads 0")
            << QStringList{"abc", "3", "Zed"} << QStringList{"0|3|Zed"};
        QTest::newRow("empty row") << QStringList() << QStringList();
        QTest::newRow("device only") << QStringList{"9"} << QStringList{"9|0|"};
        QTest::newRow("blanks, sign and trailing text")
            << QStringList{"  +12abc", " 4x", "Bo"} << QStringList{"12|4|Bo"};
        QTest::newRow("upper bound 60") << QStringList{"60", "1", "Max"} << QStringList{"60|1|Max"};
        QTest::newRow("lower bound 0") << QStringList{"0", "1", "Zero"} << QStringList{"0|1|Zero"};
        QTest::newRow("huge device") << QStringList{"99999999999999999999", "1", "n"} << QStringList();
        // The group has no upper bound of its own: 99999999999 is cut to 2147483647, the largest
        // int, and the row stays.
        QTest::newRow("huge group saturates")
            << QStringList{"3", "99999999999", "n"} << QStringList{"3|2147483647|n"};
        QTest::newRow("extra cells ignored") << QStringList{"5", "1", "n", "extra"} << QStringList{"5|1|n"};
        QTest::newRow("empty name text") << QStringList{"6", "2", ""} << QStringList{"6|2|"};
    }
    void importRow()
    {
        QFETCH(QStringList, cells);
        QFETCH(QStringList, stored);
        std::vector<std::string> row;
        for (const QString& cell : cells)
            row.push_back(cell.toStdString());
        // Starts at a value no class gets, so the comparison below proves that the import wrote
        // the id. The class is created even if its only row is dropped, hence 1 for each data row.
        int classId = -1;
        QVERIFY(m_storage->importClassInfo(classId, "class", Rows{{1, row}}));
        QCOMPARE(classId, 1);
        QCOMPARE(studentRows(classId), stored);
    }

    void importClassAndReadBack()
    {
        // getAllClassInfo() appends to the list, so this entry must still be in front afterwards.
        std::vector<sClassInfo> classes{{-5, "already listed"}};
        int first = 0;
        // Non-ASCII bytes and both kinds of quote must come back unchanged, which fails if the
        // name is pasted unescaped into the SQL.
        const std::string name = "Class 3 \xe4\xb8\x89 'A' \"B\"";
        // Rows go in by the caller's row numbers, in ascending order.
        QVERIFY(m_storage->importClassInfo(first, name,
                                           Rows{{20, {"5", "2", "later row"}},
                                                {10, {"5", "1", "earlier row"}},
                                                {15, {"3", "1", "Cy"}},
                                                {16, {"1", "4", "Al"}}}));
        int second = 0;
        QVERIFY(m_storage->importClassInfo(second, "other", Rows{{1, {"5", "9", "elsewhere"}}}));
        QCOMPARE(second, first + 1);

        QCOMPARE(studentRows(first), (QStringList{"5|1|earlier row", "3|1|Cy", "1|4|Al", "5|2|later row"}));

        // getClassStudentInfo() replaces the set, unlike the class list, so the stale entry must
        // vanish. Four rows are stored, but device 5 occurs twice and the set keeps one entry per
        // device, leaving three.
        std::set<sStudentInfo> students{{44, 0, "stale"}};
        QVERIFY(m_storage->getClassStudentInfo(first, students));
        QCOMPARE(students.size(), size_t(3));
        auto it = students.begin();
        QCOMPARE(it->DeviceId, 1);
        QCOMPARE((++it)->DeviceId, 3);
        ++it;
        QCOMPARE(it->DeviceId, 5);
        QCOMPARE(it->GroupId, 1);
        QCOMPARE(it->StudentName, std::string("earlier row")); // the first of the two rows stays

        QVERIFY(m_storage->getAllClassInfo(classes));
        QCOMPARE(classes.size(), size_t(3));
        QCOMPARE(classes[0].ClassName, std::string("already listed"));
        QCOMPARE(classes[1].ClassID, first);
        QCOMPARE(classes[1].ClassName, name);
        QCOMPARE(classes[2].ClassName, std::string("other"));

        // An unknown class is no error: the call succeeds and empties the set.
        QVERIFY(m_storage->getClassStudentInfo(999, students));
        QVERIFY(students.empty());
    }

    // Without the student table the import cannot store its row, so the class row of the same
    // import must not survive either.
    void failedImportLeavesNoClass()
    {
        m_db->run("drop table T_VLO_STU");
        int classId = 0;
        QVERIFY(!m_storage->importClassInfo(classId, "half", Rows{{1, {"1", "1", "a"}}}));
        QCOMPARE(QString::fromStdString(m_storage->getErrorInfo()),
                 QStringLiteral("SQLITE_ERROR[1]: no such table: T_VLO_STU"));
        QCOMPARE(m_db->value("select count(*) from T_VLO_CLASS"), QStringLiteral("0"));
        // No transaction is left open behind the failure.
        QVERIFY(m_storage->deleteTrails());
        QCOMPARE(m_db->value("select count(*) from T_VLO_CLASS"), QStringLiteral("0"));
    }

    // Deleting a class takes its students along and leaves other classes alone. An id that does
    // not exist counts as success and changes nothing.
    void deleteClass()
    {
        int keep = 0;
        int gone = 0;
        QVERIFY(m_storage->importClassInfo(keep, "keep", Rows{{1, {"1", "1", "k"}}}));
        QVERIFY(m_storage->importClassInfo(gone, "gone", Rows{{1, {"1", "1", "g"}}, {2, {"2", "1", "h"}}}));
        QVERIFY(m_storage->deleteClass(gone));
        QCOMPARE(m_db->rows("select ClassID, ClassName from T_VLO_CLASS"), QStringList{"1|keep"});
        QCOMPARE(m_db->rows("select ClassID, StudentName from T_VLO_STU"), QStringList{"1|k"});
        QVERIFY(m_storage->deleteClass(12345));
        QCOMPARE(m_db->value("select count(*) from T_VLO_STU"), QStringLiteral("1"));
    }

    void installationKeyIsStable()
    {
        std::string key;
        QVERIFY(m_storage->getAppUniqueKey(key));
        QVERIFY(QRegularExpression("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$")
                    .match(QString::fromStdString(key))
                    .hasMatch());
        std::string again;
        QVERIFY(m_storage->getAppUniqueKey(again));
        QCOMPARE(again, key);

        // Reset first: make_unique would otherwise build the new engine while the old one still
        // has the file open.
        m_storage.reset();
        m_storage = std::make_unique<CStorageInterface>(); // the next run
        std::string nextRun;
        QVERIFY(m_storage->getAppUniqueKey(nextRun));
        QCOMPARE(nextRun, key);
        QCOMPARE(m_db->rows("select appUniqueKey from T_VLO_USERKEYMGR"),
                 QStringList{QString::fromStdString(key)});
    }
};

// Runs on a QCoreApplication, so no display is needed. The .moc include must follow because the
// Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStorageClasses)
#include "tst_storageclasses.moc"
