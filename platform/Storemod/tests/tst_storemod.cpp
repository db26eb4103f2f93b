/*
 * Checks Storemod against encrypted files in a temporary directory that is new for each test. The
 * helper runKeyed opens the same files through its own SQLite connection, to prepare data before a
 * Storemod is built or to read back what one has written. The app directory is redirected before
 * each test body runs, so the order is: redirect, prepare files or settings, build the Storemod,
 * compare. Data-driven tests take their rows from the function of the same name ending in _data.
 */
#include "Storemod.h"
#include "SubjectKnowleMgr.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"

#include <QtTest>

#include <sqlite3.h>

namespace {

// Runs statements on a keyed file the way the other side of the file would; false on any error.
bool runKeyed(const QString& path, const QByteArray& key, const QStringList& statements,
              QStringList* rows = nullptr)
{
    sqlite3* db = nullptr;
    // A wrong key is not noticed here: sqlite3_key accepts it, and the error shows when a
    // statement first reads the file.
    bool ok = sqlite3_open(path.toUtf8().constData(), &db) == SQLITE_OK &&
              sqlite3_key(db, key.constData(), key.size()) == SQLITE_OK;
    for (const QString& sql : statements) {
        if (!ok)
            break;
        sqlite3_stmt* stmt = nullptr;
        ok = sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) == SQLITE_OK;
        int rc = SQLITE_ROW;
        while (ok && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // Unwanted rows are still stepped through, so that the statement reaches SQLITE_DONE
            // and counts as a success.
            if (!rows)
                continue;
            QStringList columns;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                columns << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)));
            *rows << columns.join('|');
        }
        ok = ok && rc == SQLITE_DONE;
        // Needed on every path, as sqlite3_close refuses a connection with open statements; after
        // a failed prepare the pointer is null and this does nothing.
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return ok;
}

// SQLite gives a column integer affinity when its type name contains INT, so INTEGE still stores
// numbers as integers.
const QString kStudentTable =
    "CREATE TABLE T_VLO_STU(ClassID INTEGE,DeviceId INTEGE,GroupId INTEGE,StudentName CHAR(32));";

// Same form as the date part of the stored texts, so the result can serve as a day bound; -1 is
// yesterday and 1 tomorrow.
QString today(int offset = 0)
{
    return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd");
}

} // namespace

class TestStoremod : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_app = nullptr;

    QString file(const char* name) const { return m_app->filePath(name); }

private slots:
    // QtTest runs this before each test function and before each data row, so no file is carried
    // over from one row to the next.
    void init()
    {
        m_app = new QTemporaryDir;
        QVERIFY(m_app->isValid());
        VloAppDir::setOverride(m_app->path());
    }
    // Also runs after a failed check. The override is dropped before the directory it names is
    // removed.
    void cleanup()
    {
        VloAppDir::setOverride(QString());
        delete m_app;
    }

    void subjectsAndKnowledgeAreStoredAndListed()
    {
        Storemod storage;
        SubjectKnowleMgr* mgr = storage.getSubjectMgr();
        int subject = 0;
        QVERIFY(mgr->addSubject("Mathematics 数学", 7, subject));
        QVERIFY(subject > 0);
        int first = 0;
        int second = 0;
        QVERIFY(mgr->addKnowledge(subject, "Fractions", "3", first));
        QVERIFY(mgr->addKnowledge(subject, "Angles", "12", second));
        QVERIFY(second > first);

        std::map<unsigned, std::pair<std::string, std::string>> knowledge;
        QVERIFY(mgr->getKnowledgeTotalBySubject(subject, knowledge));
        QCOMPARE(knowledge.size(), size_t(2));
        QCOMPARE(knowledge[first].first, std::string("Fractions"));
        QVERIFY(QDateTime::fromString(QString::fromStdString(knowledge[first].second), "yyyy-MM-dd hh:mm:ss")
                    .isValid());

        // Bounds of today and tomorrow take in a row stamped with the current time, and the new
        // file holds no other subject.
        std::list<sSubjectInfo> subjects;
        QVERIFY(mgr->getSubjectTotal(today().toStdString(), today(1).toStdString(), subjects));
        QCOMPARE(subjects.size(), size_t(1));
        QCOMPARE(subjects.front().ID, subject);
        QCOMPARE(subjects.front().ClassID, 7);
        QCOMPARE(subjects.front().SubjectName, std::string("Mathematics 数学"));

        // The listing above does not return KnowledgeText, so it is read from the table. Reading
        // it while the Storemod still exists shows that the inserts were committed.
        QStringList rows;
        QVERIFY(runKeyed(file("studata.dat"), "kelva582",
                         {"SELECT KnowledgeText FROM TKnowledge ORDER BY ID"}, &rows));
        QCOMPARE(rows, (QStringList{"3", "12"}));
    }

    // The table starts with one row, ID 1, dated yesterday. The first call must add today's Art
    // for class 2 and the second must find it; another class and another name add one row each, so
    // 1 + 3 = 4 rows.
    void subjectIdIsTodaysSubjectOfThatNameAndClass()
    {
        QVERIFY(runKeyed(
            file("studata.dat"), "kelva582",
            {"CREATE TABLE TSubject(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,ClassID INTEGER,"
             "SubjectName TEXT,SubjectDate TEXT)",
             QString("INSERT INTO TSubject(ClassID,SubjectName,SubjectDate) VALUES(2,'Art','%1 09:00:00')")
                 .arg(today(-1))}));
        Storemod storage;
        SubjectKnowleMgr* mgr = storage.getSubjectMgr();
        int id = 0;
        QVERIFY(mgr->getSubjectID("Art", 2, id));
        QVERIFY(id != 1); // yesterday's lesson is not today's
        int again = 0;
        QVERIFY(mgr->getSubjectID("Art", 2, again));
        QCOMPARE(again, id);
        int otherClass = 0;
        QVERIFY(mgr->getSubjectID("Art", 3, otherClass));
        QVERIFY(otherClass != id);
        int otherName = 0;
        QVERIFY(mgr->getSubjectID("Music", 2, otherName));
        QVERIFY(otherName != id && otherName != otherClass);
        QStringList rows;
        QVERIFY(runKeyed(file("studata.dat"), "kelva582", {"SELECT count(*) FROM TSubject"}, &rows));
        QCOMPARE(rows, QStringList{"4"});
    }

    // This TKnowledge has no KnowledgeText column, yet addKnowledge writes to it. For the insert
    // to work and the text to be read back, Storemod has to add the column to the existing table.
    void tablesMadeElsewhereAreUsed()
    {
        QVERIFY(runKeyed(
            file("studata.dat"), "kelva582",
            {"CREATE TABLE TSubject(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,ClassID INTEGER,"
             "SubjectName TEXT,SubjectDate TEXT)",
             "CREATE TABLE TKnowledge(ID INTEGER PRIMARY KEY AUTOINCREMENT NOT NULL,SubjectID INTEGER,"
             "KnowledgeName TEXT,KnowledgeDate TEXT)"}));
        Storemod storage;
        int subject = 0;
        int knowledge = 0;
        QVERIFY(storage.getSubjectMgr()->getSubjectID("s", 1, subject));
        QVERIFY(storage.getSubjectMgr()->addKnowledge(subject, "k", "4", knowledge));
        QStringList rows;
        QVERIFY(runKeyed(file("studata.dat"), "kelva582",
                         {"SELECT KnowledgeName,KnowledgeText FROM TKnowledge"}, &rows));
        QCOMPARE(rows, QStringList{"k|4"});
    }

    // Asking from one day to the next returns the first day alone: 'b' is dated on the upper day
    // and must stay out.
    void dayBoundsAreExclusiveTexts()
    {
        {
            Storemod make; // creates the tables
        }
        QVERIFY(runKeyed(
            file("studata.dat"), "kelva582",
            {"INSERT INTO TSubject(ClassID,SubjectName,SubjectDate) VALUES(1,'a','2016-03-04 10:00:00')",
             "INSERT INTO TSubject(ClassID,SubjectName,SubjectDate) VALUES(1,'b','2016-03-05 08:00:00')"}));
        Storemod storage;
        std::list<sSubjectInfo> subjects;
        QVERIFY(storage.getSubjectMgr()->getSubjectTotal("2016-03-04", "2016-03-05", subjects));
        QCOMPARE(subjects.size(), size_t(1));
        QCOMPARE(subjects.front().SubjectName, std::string("a"));
        QCOMPARE(subjects.front().SubjectDate, std::string("2016-03-04 10:00:00"));
    }

    // Each row pairs a search text with the names it must find, in insertion order. The text with
    // OR in it is looked for literally and finds nothing; taken as SQL, its condition would hold
    // for all four names.
    void searchTakesTheTextAsData_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("quote") << "'" << QStringList{"it's"};
        QTest::newRow("injection") << "x' OR '1'='1" << QStringList{};
        QTest::newRow("empty matches all") << "" << QStringList{"it's", "50% off", "a_b", "Plain"};
        QTest::newRow("percent keeps LIKE meaning") << "%" << QStringList{"it's", "50% off", "a_b", "Plain"};
        QTest::newRow("underscore keeps LIKE meaning") << "a_b" << QStringList{"a_b"};
        QTest::newRow("ASCII case ignored") << "plain" << QStringList{"Plain"};
    }
    void searchTakesTheTextAsData()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        Storemod storage;
        SubjectKnowleMgr* mgr = storage.getSubjectMgr();
        int subject = 0;
        QVERIFY(mgr->addSubject("s", 1, subject));
        for (const char* name : {"it's", "50% off", "a_b", "Plain"}) {
            int id = 0;
            QVERIFY(mgr->addKnowledge(subject, name, "1", id));
        }
        std::list<sKnowledgeInfo> out;
        QVERIFY(mgr->searchKnowledge(text.toStdString(), out));
        QStringList names;
        // Results come ordered by ID, which is insertion order here, so the lists can be compared
        // as they are.
        for (const auto& k : out) {
            QCOMPARE(k.SubjectID, subject);
            names << QString::fromStdString(k.KnowledgeName);
        }
        QCOMPARE(names, found);
        // The search must leave the table alone: all four points are still there.
        std::map<unsigned, std::pair<std::string, std::string>> all;
        QVERIFY(mgr->getKnowledgeTotalBySubject(subject, all));
        QCOMPARE(all.size(), size_t(4));
    }

    void subjectFileIsEncryptedWithTheKeySetting_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("shipped key") << QString() << QByteArray("kelva582");
        QTest::newRow("configured key") << QString("another key") << QByteArray("another key");
    }
    void subjectFileIsEncryptedWithTheKeySetting()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, key);
        // Written before the Storemod is built, so that the setting is in place whenever the key
        // is read. The row with no setting exercises the default.
        if (!setting.isEmpty())
            VloAppSettings::setValue("SubjectStorageKey", setting);
        {
            Storemod storage;
            int id = 0;
            QVERIFY(storage.getSubjectMgr()->addSubject("secret subject", 1, id));
        }
        // An unencrypted SQLite file begins with this header text and keeps stored names readable
        // in its pages; an encrypted one shows neither.
        QFile raw(file("studata.dat"));
        QVERIFY(raw.open(QIODevice::ReadOnly));
        const QByteArray bytes = raw.readAll();
        QVERIFY(!bytes.startsWith("SQLite format 3"));
        QVERIFY(!bytes.contains("secret subject"));
        QStringList rows;
        QVERIFY(runKeyed(file("studata.dat"), key, {"SELECT SubjectName FROM TSubject"}, &rows));
        QCOMPARE(rows, QStringList{"secret subject"});
        // Without this check, the successful read above would not show that the key matters.
        QVERIFY(!runKeyed(file("studata.dat"), "wrong", {"SELECT SubjectName FROM TSubject"}));
    }

    // The file exists but was made with a different key. The manager must still be there to call,
    // and each operation tried here must report false.
    void wrongKeyMakesEveryOperationFail()
    {
        QVERIFY(runKeyed(file("studata.dat"), "someone else's", {"CREATE TABLE x(a)"}));
        Storemod storage;
        SubjectKnowleMgr* mgr = storage.getSubjectMgr();
        int id = 0;
        QVERIFY(!mgr->addSubject("s", 1, id));
        QVERIFY(!mgr->getSubjectID("s", 1, id));
        QVERIFY(!mgr->addKnowledge(1, "k", "1", id));
        std::list<sSubjectInfo> subjects;
        QVERIFY(!mgr->getSubjectTotal("2000-01-01", "2100-01-01", subjects));
        std::list<sKnowledgeInfo> knowledge;
        QVERIFY(!mgr->searchKnowledge("", knowledge));
    }

    void studentsComeFromStorageDat_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("shipped key") << QString() << QByteArray("fimbrask");
        QTest::newRow("configured key") << QString("k2") << QByteArray("k2");
    }
    // The map goes from DeviceId to group and name. Class 4 also has a device 5, which must not
    // replace Li Lei of class 3. Entry 60 is not in the table and must survive, since results are
    // merged into the map.
    void studentsComeFromStorageDat()
    {
        QFETCH(QString, setting);
        QFETCH(QByteArray, key);
        if (!setting.isEmpty())
            VloAppSettings::setValue("StorageKey", setting);
        QVERIFY(runKeyed(file("storage.dat"), key,
                         {kStudentTable, "INSERT INTO T_VLO_STU VALUES(3,5,2,'Li Lei')",
                          "INSERT INTO T_VLO_STU VALUES(3,1,1,'韩梅梅')",
                          "INSERT INTO T_VLO_STU VALUES(4,5,1,'Other')"}));
        Storemod storage;
        std::map<int, std::pair<int, std::string>> students{{60, {9, "kept"}}};
        QVERIFY(storage.getStudentInfo(3, students));
        const std::map<int, std::pair<int, std::string>> expected{
            {1, {1, "韩梅梅"}}, {5, {2, "Li Lei"}}, {60, {9, "kept"}}};
        QVERIFY(students == expected);
    }

    // The file has to be opened without the create flag, or the failed query would leave an empty
    // one behind.
    void missingStorageDatIsNotCreated()
    {
        Storemod storage;
        std::map<int, std::pair<int, std::string>> students;
        QVERIFY(!storage.getStudentInfo(1, students));
        QVERIFY(students.empty());
        QVERIFY(!QFile::exists(file("storage.dat")));
    }

    // Here the file and its table exist, so the key alone makes the read fail.
    void unreadableStorageDatFails()
    {
        QVERIFY(runKeyed(file("storage.dat"), "not the key", {kStudentTable}));
        Storemod storage;
        std::map<int, std::pair<int, std::string>> students;
        QVERIFY(!storage.getStudentInfo(1, students));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStoremod)
#include "tst_storemod.moc"
