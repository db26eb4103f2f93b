/*
 * Checks the lesson history queries: subjects by date, knowledge entries by subject, text search
 * and the class of a subject. The subject file is written once with a probe and then only read by
 * the tests that share it, while each test gets a new engine that hands out the history manager.
 * The last test leaves that setup and uses its own directory, because it needs an engine that
 * starts before the file has tables.
 */
#include "CHistoryStorageMgr.h"
#include "CStorageInterface.h"
#include "StorageProbe.h"
#include "StorageTestSupport.h"

#include <QtTest>

#include <memory>

class TestStorageHistory : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<AppDirFixture> m_dir;
    std::unique_ptr<CStorageInterface> m_storage;
    // Belongs to m_storage and is fetched again in init(); it dangles once cleanup() has run.
    CHistoryStorageMgr* m_history = nullptr;

    QStringList names(const std::list<sKnowledgeInfo>& list)
    {
        QStringList result;
        for (const sKnowledgeInfo& k : list)
            result << QString::fromStdString(k.KnowledgeName);
        // Sorted so that no test depends on the order of the query. QString compares by character
        // code, so capitals come before small letters and the expected lists must be written in
        // that order.
        result.sort();
        return result;
    }

private slots:
    // The subject file as the subject storage of the pen side writes it: only the tables and
    // columns read here matter.
    void initTestCase()
    {
        m_dir = std::make_unique<AppDirFixture>();
        QVERIFY(m_dir->isValid());
        // A local object, so the file is closed again before the first engine opens it.
        StorageProbe db(m_dir->file("studata.dat"), "kelva582");
        db.run("create table TSubject(ID INTEGER, ClassID INTEGER, SubjectName TEXT, SubjectDate TEXT)");
        db.run(
            "create table TKnowledge(ID INTEGER, SubjectID INTEGER, KnowledgeName TEXT, KnowledgeDate TEXT)");
        // Rows 3 and 6 sit on and before the lower bound of the day query, row 5 in its last
        // second, and row 4 has NULLs where a number and a text are read.
        db.run("insert into TSubject values(1, 3, 'math', '2016-03-04 10:00:00'),"
               "(2, 4, 'art', '2016-03-05 08:00:00'),"
               "(3, 6, 'exactly the lower bound', '2016-03-04'),"
               "(4, NULL, NULL, '2016-03-04 12:00:00'),"
               "(5, 5, 'late', '2016-03-04 23:59:59'),"
               "(6, 7, 'day before', '2016-03-03 23:00:00')");
        // Id 2 appears twice, 3000000000 does not fit a signed 32-bit integer, and subjects
        // 3000000000 and 9 have no row in TSubject. The names hold quotes, percent signs,
        // underscores and backslashes for the search.
        db.run("insert into TKnowledge values(1, 1, 'Q1 it''s', '2016-03-04 10:01:00'),"
               "(2, 1, '50% done', '2016-03-04 10:02:00'),"
               "(3, 2, '5x0 done', '2016-03-05 08:01:00'),"
               "(4, 1, 'Under_score', '2016-03-04 10:03:00'),"
               "(5, 1, '150 apples', '2016-03-04 10:04:00'),"
               "(2, 1, 'second row of id 2', '2016-03-04 10:05:00'),"
               "(6, 3000000000, 'Caf\xc3\xa9', '2016-03-06'),"
               "(7, 2, 'CAF\xc3\x89', '2016-03-06'),"
               "(8, 9, 'C:\\lesson\\50%_a', '2016-03-07')");
    }
    void init()
    {
        m_storage = std::make_unique<CStorageInterface>();
        m_history = m_storage->getHistoryMgr();
        QVERIFY(m_history);
    }
    void cleanup() { m_storage.reset(); }
    void cleanupTestCase() { m_dir.reset(); }

    void subjectsOfOneDay()
    {
        // The query appends, so this entry must stay in front.
        std::list<sSubjectInfo> subjects{{99, 99, "listed before", ""}};
        // Dates are compared as text. "2016-03-04 10:00:00" is greater than its own prefix
        // "2016-03-04", so a whole day fits between two bare dates; "2016-03-05 08:00:00" is past
        // the upper one.
        QVERIFY(m_history->getSubjectTotal("2016-03-04", "2016-03-05", subjects));
        QStringList got;
        for (const sSubjectInfo& s : subjects)
            got << QStringLiteral("%1|%2|%3|%4")
                       .arg(s.ID)
                       .arg(s.ClassID)
                       .arg(QString::fromStdString(s.SubjectName), QString::fromStdString(s.SubjectDate));
        // Both bounds exclusive: a date equal to the lower bound and the next day's lesson stay out.
        QCOMPARE(got, (QStringList{"99|99|listed before|", "1|3|math|2016-03-04 10:00:00",
                                   "4|0||2016-03-04 12:00:00", "5|5|late|2016-03-04 23:59:59"}));
    }

    void knowledgeOfASubject()
    {
        // The query adds to the map: subject 1 has five rows under the four ids 1, 2, 4 and 5,
        // which makes five entries with this one. For the repeated id 2 the later row wins.
        std::map<unsigned int, std::pair<std::string, std::string>> byId{{100, {"kept", ""}}};
        QVERIFY(m_history->getKnowledgeTotalBySubject(1, byId));
        QCOMPARE(byId.size(), size_t(5));
        QCOMPARE(byId[100].first, std::string("kept"));
        QCOMPARE(byId[1].first, std::string("Q1 it's"));
        QCOMPARE(byId[2],
                 std::make_pair(std::string("second row of id 2"), std::string("2016-03-04 10:05:00")));
        // Uses count() because operator[] would insert the missing key.
        QCOMPARE(byId.count(3), size_t(0));

        std::map<unsigned int, std::pair<std::string, std::string>> high;
        // The id must travel as an unsigned or 64-bit number; as a signed 32-bit one it would turn
        // negative and match nothing.
        QVERIFY(m_history->getKnowledgeTotalBySubject(3000000000u, high));
        QCOMPARE(high.size(), size_t(1));
        QCOMPARE(high[6].first, std::string("Caf\xc3\xa9"));
    }

    // The search is a substring match that ignores ASCII case only. Expected lists are in the sort
    // order of names().
    void search_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        const QStringList all{"150 apples",  "50% done", "5x0 done",    "C:\\lesson\\50%_a", "CAF\xc3\x89",
                              "Caf\xc3\xa9", "Q1 it's",  "Under_score", "second row of id 2"};
        QTest::newRow("empty text matches all") << "" << all;
        QTest::newRow("single quote") << "'" << QStringList{"Q1 it's"};
        QTest::newRow("word with quote") << "it's" << QStringList{"Q1 it's"};
        // "%", "_" and the escape character are searched for as themselves.
        QTest::newRow("percent alone") << "%" << QStringList{"50% done", "C:\\lesson\\50%_a"};
        QTest::newRow("underscore alone") << "_" << QStringList{"C:\\lesson\\50%_a", "Under_score"};
        // As a wildcard, "0%d" would find "50% done" and "5x0 done".
        QTest::newRow("percent is no wildcard") << "0%d" << QStringList();
        QTest::newRow("percent at the end") << "50%" << QStringList{"50% done", "C:\\lesson\\50%_a"};
        // As a wildcard, "5_0" would find "5x0 done".
        QTest::newRow("underscore is no wildcard") << "5_0" << QStringList();
        QTest::newRow("percent then underscore") << "%_" << QStringList{"C:\\lesson\\50%_a"};
        QTest::newRow("backslash") << "\\" << QStringList{"C:\\lesson\\50%_a"};
        QTest::newRow("backslash before a wildcard") << "\\5" << QStringList{"C:\\lesson\\50%_a"};
        // The stored name has a backslash before "50" but none directly before a percent sign.
        QTest::newRow("backslash then percent") << "\\%" << QStringList();
        QTest::newRow("ASCII case ignored") << "UNDER" << QStringList{"Under_score"};
        QTest::newRow("other letters keep their case") << "Caf\xc3\xa9" << QStringList{"Caf\xc3\xa9"};
        // If the quote ended the SQL string, the condition would be true for all rows and the
        // whole table would come back.
        QTest::newRow("quote injection finds nothing") << "x' or '1'='1" << QStringList();
        QTest::newRow("statement injection changes nothing")
            << "'; delete from TKnowledge; --" << QStringList();
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        std::list<sKnowledgeInfo> list;
        QVERIFY(m_history->searchKnowledge(text.toStdString(), list));
        QCOMPARE(names(list), found);
        // Run after each search text: nine rows must still be there, which also shows that no text
        // altered the table.
        std::list<sKnowledgeInfo> everything;
        QVERIFY(m_history->searchKnowledge("", everything));
        QCOMPARE(everything.size(), size_t(9));
    }

    void searchFillsEveryField()
    {
        // "score" finds one row, which is appended behind this entry, so back() is the match.
        std::list<sKnowledgeInfo> list{{0, 0, "earlier", ""}};
        QVERIFY(m_history->searchKnowledge("score", list));
        QCOMPARE(list.size(), size_t(2));
        const sKnowledgeInfo& k = list.back();
        QCOMPARE(k.ID, 4);
        QCOMPARE(k.SubjectID, 1);
        QCOMPARE(k.KnowledgeName, std::string("Under_score"));
        QCOMPARE(k.KnowledgeDate, std::string("2016-03-04 10:03:00"));
    }

    // The result is a code rather than a bool: 0 for found, 1 for no such subject, and 2 for a
    // failed query, as the tests without a usable database show.
    void classOfASubject_data()
    {
        QTest::addColumn<uint>("subject");
        QTest::addColumn<int>("code");
        QTest::addColumn<uint>("classId");
        QTest::newRow("found") << 1u << 0 << 3u;
        QTest::newRow("NULL class reads 0") << 4u << 0 << 0u;
        QTest::newRow("no such subject leaves the value") << 99u << 1 << 12345u;
    }
    void classOfASubject()
    {
        QFETCH(uint, subject);
        QFETCH(int, code);
        QFETCH(uint, classId);
        // Preset so that a call which leaves the argument untouched can be told from one that
        // writes 0.
        unsigned int out = 12345;
        QCOMPARE(int(m_history->getClassIdBySubjectId(subject, out)), code);
        QCOMPARE(out, classId);
    }

    // A manager created on its own has no database behind it and must report failure from its
    // queries.
    void unboundManagerFails()
    {
        CHistoryStorageMgr unbound;
        std::list<sSubjectInfo> subjects;
        QVERIFY(!unbound.getSubjectTotal("a", "b", subjects));
        unsigned int classId = 0;
        QCOMPARE(unbound.getClassIdBySubjectId(1, classId), (unsigned short)2);
    }

    // The interaction program creates the subject file while the classroom program's engine
    // already holds a connection to the missing file: the queries must still see its rows.
    void subjectFileCreatedAfterTheEngineOpened()
    {
        // Drops the engine that init() opened on the shared directory. The framework calls
        // cleanup() again afterwards, which does no harm because resetting an empty pointer does
        // nothing.
        cleanup();
        {
            AppDirFixture fresh;
            QVERIFY(fresh.isValid());
            CStorageInterface engine;
            std::list<sSubjectInfo> subjects;
            // Fails because the file has no tables yet, and makes the engine touch the file while
            // it is still empty. The same engine must succeed below without being reopened.
            QVERIFY(!engine.getHistoryMgr()->getSubjectTotal("2016-03-04", "2016-03-05", subjects));
            {
                // The inner block closes the writer before the engine queries again.
                StorageProbe writer(fresh.file("studata.dat"), "kelva582");
                writer.run("create table TSubject(ID INTEGER, ClassID INTEGER, SubjectName TEXT, "
                           "SubjectDate TEXT)");
                writer.run("insert into TSubject values(9, 2, 'late arrival', '2016-03-04 09:00:00')");
            }
            QVERIFY(engine.getHistoryMgr()->getSubjectTotal("2016-03-04", "2016-03-05", subjects));
            QCOMPARE(subjects.size(), size_t(1));
            QCOMPARE(subjects.front().SubjectName, std::string("late arrival"));
            unsigned int classId = 0;
            QCOMPARE(int(engine.getHistoryMgr()->getClassIdBySubjectId(9, classId)), 0);
            QCOMPARE(classId, 2u);
        }
        // Points the application directory back at the shared fixture after the local one is gone,
        // since init() builds its engines from it.
        VloAppDir::setOverride(m_dir->path());
    }
};

QTEST_GUILESS_MAIN(TestStorageHistory)
#include "tst_storagehistory.moc"
