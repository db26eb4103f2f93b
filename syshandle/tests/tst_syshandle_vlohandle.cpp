/*
 * Runs the start and stop of the services and the storage facade against real files. Each test
 * gets its own TestAppFolder but calls initVloHandle itself, because some must first place files
 * for the start to find and one needs no engine at all. Trails go in through the facade and are
 * read back per page; subjects come from a database file the test writes beforehand. The stop is
 * checked for the folders it clears, for the answers that follow it, and for leaving the engine
 * alone while another thread is inside it.
 */
#include "CStorageInterface.h"
#include "EngineWaitProbe.h"
#include "IVloStorage.h"
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloClass.h"
#include "VloDirMgr.h"
#include "VloHandle.h"
#include "VloWait.h"

#include <QScopeGuard>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>
#include <set>
#include <thread>

using Operation = std::function<bool()>;
// QTest can hold a test column only of a type known to the meta-type system. The macro has to
// stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(Operation)

namespace {
// Creates the parent folders too, so a test can name a deep path in one call.
void touch(const QString& path)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write("x");
}

// A missing folder counts as false, so this also checks that clearing a folder leaves the folder
// itself in place. Hidden and system entries count as content.
bool isEmptyFolder(const QString& path)
{
    return QFileInfo(path).isDir() &&
           QDir(path)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
               .isEmpty();
}

// Page and note are set separately, as the tests rely on two notes sharing one page number.
bool storeTrail(int note, int page, int type, const std::string& data)
{
    tagTrails trail;
    trail.Note_ID = note;
    trail.Page_Index = page;
    trail.Trail_Type = type;
    trail.Trail_Data = data;
    return IVloStorage::instance()->saveSinglenTrail(&trail);
}

// The JSON texts stored on a page (of every note), sorted.
QStringList pageTexts(int page)
{
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    QStringList texts;
    for (const tagTrails& trail : trails)
        texts << QString::fromStdString(trail.Trail_Data);
    // Sorting frees the tests from the order in which storage returns trails; the expected lists
    // must be in alphabetical order.
    texts.sort();
    return texts;
}
} // namespace

class TestVloHandle : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;
    IVloStorage* storage() { return IVloStorage::instance(); }

    // Subjects and knowledge points as the device side's subject storage leaves them.
    void writeSubjectFile()
    {
        // Has to run before initVloHandle, as its callers do, so that the file is there when
        // storage starts.
        KeyedDatabase db(m_app->file("studata.dat"), TestAppFolder::kSubjectKey);
        // Subjects 1 and 2, and 3 and 4, sit on either side of a month end and a year end, so a
        // day query that reaches too far picks up a neighbour. Subject 1 has two knowledge points
        // and subject 3 has one. The doubled quote in the SQL stores a single one.
        QVERIFY2(
            db.exec("CREATE TABLE TSubject(ID INTEGER PRIMARY KEY, ClassID INTEGER, SubjectName TEXT, "
                    "SubjectDate TEXT);"
                    "CREATE TABLE TKnowledge(ID INTEGER PRIMARY KEY, SubjectID INTEGER, KnowledgeName TEXT, "
                    "KnowledgeDate TEXT);"
                    "INSERT INTO TSubject VALUES(1, 3, 'april', '2018-04-30 10:00:00');"
                    "INSERT INTO TSubject VALUES(2, 3, 'may day', '2018-05-01 08:00:00');"
                    "INSERT INTO TSubject VALUES(3, 4, 'new year''s eve', '2018-12-31 09:00:00');"
                    "INSERT INTO TSubject VALUES(4, 4, 'new year', '2019-01-01 07:00:00');"
                    "INSERT INTO TKnowledge VALUES(10, 1, 'first question', '2018-04-30 10:05:00');"
                    "INSERT INTO TKnowledge VALUES(11, 1, 'second question', '2018-04-30 10:09:00');"
                    "INSERT INTO TKnowledge VALUES(12, 3, 'third', '2018-12-31 09:01:00');"),
            db.lastError().c_str());
    }

private slots:
    void init()
    {
        m_app = std::make_unique<TestAppFolder>();
        QVERIFY(m_app->isValid());
    }
    void cleanup()
    {
        // Runs even after tests that never started the services or have already stopped them, so
        // the stop must bear being repeated.
        uninitVloHandle();
        m_app.reset();
    }

    void startOpensStorageLoadsClassesAndEmptiesThumbnails()
    {
        const QString thumbnails = m_app->file("notethumbnail");
        touch(thumbnails + "/page1.jpg");
        // The file in a subfolder checks that the start clears the whole tree and not just the top
        // level.
        touch(thumbnails + "/old/page2.jpg");

        QCOMPARE(initVloHandle(), 0);
        QVERIFY(storage()->getStorageEngine());
        QVERIFY(QFileInfo(m_app->file("storage.dat")).isFile());
        QVERIFY(isEmptyFolder(thumbnails));
        QCOMPARE(VloClass::instance()->classCount(), 1);

        // Classes stored in one run are loaded behind the temporary class in the next.
        QString name = QStringLiteral("Class A");
        std::map<int, std::vector<std::string>> rows{{1, {"1", "1", "Ann"}}};
        QVERIFY(VloClass::instance()->saveImportClassInfo(name, rows));
        QCOMPARE(uninitVloHandle(), 0);
        // Stop, reset and start in this order stand for two runs of the program; the class must
        // then come from storage and not from a model still in memory.
        TestAppFolder::resetServices();
        QCOMPARE(initVloHandle(), 0);
        QCOMPARE(VloClass::instance()->classCount(), 2);
        QCOMPARE(VloClass::instance()->className(1), name);
    }

    void stopDeletesEngineAndClearsWorkingFolders()
    {
        QCOMPARE(initVloHandle(), 0);
        VloDirMgr* dirs = VloDirMgr::instance();
        // The paths are fetched while the services run and kept for the checks after the stop.
        // File names are appended to them directly, so they must end in a separator.
        const QString teachRes = dirs->getTeachResPath();
        const QString thumbnails = dirs->getNoteThumbnailPath();
        const QString convert = dirs->getTeachConvertPath();
        touch(teachRes + "page/1.json");
        touch(thumbnails + "1.jpg");
        touch(convert + "0123abcd/1.png");
        touch(convert + "testpapet/feed/2.png");

        QCOMPARE(uninitVloHandle(), 0);
        QVERIFY(!storage()->getStorageEngine());
        // The teaching-resource folder itself goes, while the other two stay and are only emptied.
        QVERIFY(!QFileInfo::exists(teachRes));
        QVERIFY(isEmptyFolder(thumbnails));
        QVERIFY(isEmptyFolder(convert));
        // The services are down: storage answers fail instead of reaching a deleted engine.
        std::vector<tagTrails> trails;
        QVERIFY(!storage()->getNoteTrails(trails, 1));
        std::set<sStudentInfo> students;
        QVERIFY(!VloClass::instance()->getClassStuInfo(1, students));
    }

    void stopNeverClearsAnEmptyPath()
    {
        // An empty path given to QDir means the current directory. If the folder's path came back
        // empty and the stop cleared it regardless, it would wipe wherever the program happens to
        // run. The test makes a folder of its own the current one and watches a file in it.
        QCOMPARE(initVloHandle(), 0);
        // A file where the teaching-resource folder belongs: that folder cannot be made.
        touch(m_app->file("tmpdata"));
        QTemporaryDir working;
        touch(working.filePath("keep.txt"));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(working.path()));
        uninitVloHandle();
        // The old directory is restored before the checks, because a failing check returns at once
        // and would leave the process inside a folder about to be removed.
        QDir::setCurrent(previous);
        QVERIFY(QFileInfo::exists(working.filePath("keep.txt")));
        QVERIFY(QFileInfo(m_app->file("tmpdata")).isFile());
    }

    // A library's exit() on another thread stops the services while the GUI thread waits inside an
    // operation for a lock another program holds: the engine is not deleted under the operation,
    // which completes once the lock goes; a later stop takes the engine away. The class model's
    // lists reach the engine as the facade's operations do.
    void stopLeavesTheEngineToAnOperationInsideIt_data()
    {
        QTest::addColumn<Operation>("operation");
        // Each operation returns true only if it did its work, so a call that merely returned
        // after the stop doesn't pass. The first deletes the trails and then finds page 1 empty;
        // the second must find the one student stored by the test.
        QTest::newRow("facade deletes the trails")
            << Operation([] { return IVloStorage::instance()->deleteTrails() && pageTexts(1).isEmpty(); });
        QTest::newRow("class model reads the students") << Operation([] {
            VloClass* classes = VloClass::instance();
            std::set<sStudentInfo> students;
            return classes->getClassStuInfo(classes->classID(1), students) && students.size() == 1;
        });
    }
    void stopLeavesTheEngineToAnOperationInsideIt()
    {
        QFETCH(Operation, operation);
        QCOMPARE(initVloHandle(), 0);
        // The trail and the class are stored before the lock is taken; afterwards this thread
        // would have to wait for it as well.
        QVERIFY(storeTrail(1, 1, TRAIL_TYPE_PEN, "a"));
        QString name = QStringLiteral("Class A");
        std::map<int, std::vector<std::string>> rows{{1, {"1", "1", "Ann"}}};
        QVERIFY(VloClass::instance()->saveImportClassInfo(name, rows));
        // A second connection to the same file plays the other program. Its exclusive transaction
        // makes the operation wait inside the engine.
        KeyedDatabase other(m_app->file("storage.dat"), TestAppFolder::kStorageKey);
        QVERIFY2(other.exec("BEGIN EXCLUSIVE;"), other.lastError().c_str());
        // Starts at -1, so that an unfinished operation differs from one that returned false (0)
        // or true (1).
        std::atomic<int> done{-1};
        std::thread gui([&done, operation] { done = operation(); });
        // Covers the checks below that return early. The lock must go first, or the join would
        // wait on a thread that is itself waiting; and without the join, destroying a running
        // std::thread ends the program. After a full run the extra COMMIT has nothing to do and
        // its result is ignored.
        const auto release = qScopeGuard([&] {
            other.exec("COMMIT;");
            gui.join();
        });
        // Only once the worker is waiting in the engine does the stop meet an operation in
        // progress. Stopping sooner would test an ordinary shutdown.
        VLO_TRY_VERIFY(EngineWaitProbe::workerWaitsInEngine());

        uninitVloHandle();
        QVERIFY2(storage()->getStorageEngine(), "the stop deleted the engine under the operation");
        QVERIFY2(other.exec("COMMIT;"), other.lastError().c_str());
        VLO_TRY_COMPARE(done.load(), 1);
        // The first stop left the engine in place, and the end of the operation does not remove
        // it; this second call does.
        uninitVloHandle();
        QVERIFY(!storage()->getStorageEngine());
    }

    void withoutEngineEveryOperationFails()
    {
        std::vector<tagTrails> trails;
        std::vector<tagNote> notes;
        tagNote note;
        // Odd starting values, here and for classId, show that a failed call leaves its output
        // untouched.
        int count = -5;
        QHash<int, QVector<QString>> teach;
        std::list<sSubjectInfo> subjects;
        std::list<sKnowledgeInfo> knowledge;
        std::map<unsigned, std::pair<std::string, std::string>> byId;
        unsigned classId = 77;
        QVERIFY(!storage()->getNoteTrails(trails, 1));
        QVERIFY(!storage()->saveNoteTrails(1, trails, 1));
        QVERIFY(!storage()->createNote(note));
        QVERIFY(!storage()->getNoteList(notes));
        QVERIFY(!storage()->getPageCount(count));
        QVERIFY(!storage()->deleteNotePageContent(1, 1, CANVAS_ITEM_ALL));
        QVERIFY(!storage()->deleteTrails());
        QVERIFY(!storage()->getTeachData(teach));
        QVERIFY(!storage()->getSubjectListByDate("2018-04-30", subjects));
        QVERIFY(!storage()->searchKnowledgeList("", knowledge));
        QVERIFY(!storage()->getKnowledgeListBySubject(1, byId));
        // This query returns a code instead of a bool: 2 without an engine, 0 when the subject is
        // found and 1 when it is unknown.
        QCOMPARE(storage()->getClassIdBySubjectId(1, classId), (unsigned short)2);
        QCOMPARE(count, -5);
        QCOMPARE(classId, 77u);
        // Succeeds even here, since adding a page touches no storage.
        QVERIFY(storage()->addNotePage());
    }

    void pageContentGoesByKind_data()
    {
        // The kind is a plain number so that rows can go beyond the enum. Kinds 0 and 2 do the
        // same, removing pen and eraser strokes together; 4 and -1 are refused and delete nothing.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("left"); // on page 2, every note
        QTest::newRow("pen: strokes") << 0 << true << QStringList{"n1 image", "n2 pen"};
        QTest::newRow("eraser: strokes too") << 2 << true << QStringList{"n1 image", "n2 pen"};
        QTest::newRow("image") << 1 << true << QStringList{"n1 eraser", "n1 pen", "n2 pen"};
        QTest::newRow("all") << 3 << true << QStringList{"n2 pen"};
        QTest::newRow("4") << 4 << false << QStringList{"n1 eraser", "n1 image", "n1 pen", "n2 pen"};
        QTest::newRow("-1") << -1 << false << QStringList{"n1 eraser", "n1 image", "n1 pen", "n2 pen"};
    }
    void pageContentGoesByKind()
    {
        QFETCH(int, kind);
        QFETCH(bool, result);
        QFETCH(QStringList, left);
        QCOMPARE(initVloHandle(), 0);
        // Note 2 on the same page and page 3 of the same note are the neighbours that must survive
        // each kind, including "all".
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_PEN, "n1 pen"));
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_IMAGE, "n1 image"));
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_ERASER, "n1 eraser"));
        QVERIFY(storeTrail(1, 3, TRAIL_TYPE_PEN, "n1 page 3"));
        QVERIFY(storeTrail(2, 2, TRAIL_TYPE_PEN, "n2 pen"));

        QCOMPARE(storage()->deleteNotePageContent(1, 2, static_cast<CanvasItemType>(kind)), result);
        QCOMPARE(pageTexts(2), left);
        QCOMPARE(pageTexts(3), QStringList{"n1 page 3"});
    }

    void pagesAreCountedUnderTwoNames()
    {
        QCOMPARE(initVloHandle(), 0);
        // Empty storage still counts as one page, so both counters must move from 0 to 1.
        int count = 0, other = 0;
        QVERIFY(storage()->getNotePageCount(count));
        QVERIFY(storage()->getPageCount(other));
        QCOMPARE(count, 1);
        QCOMPARE(other, 1);

        QVERIFY(storeTrail(1, 1, TRAIL_TYPE_PEN, "a"));
        // The count follows the highest page number and not the number of pages in use: trails on
        // 1 and 5 give 5.
        QVERIFY(storeTrail(1, 5, TRAIL_TYPE_PEN, "b"));
        // Adding a page stores nothing: it exists once it holds a trail.
        QVERIFY(storage()->addNotePage());
        QVERIFY(storage()->getNotePageCount(count));
        QVERIFY(storage()->getPageCount(other));
        QCOMPARE(count, 5);
        QCOMPARE(other, 5);
        QCOMPARE(pageTexts(1), QStringList{"a"});
    }

    void teachingDataIsAppendedAndDecoded()
    {
        QCOMPARE(initVloHandle(), 0);
        // The escaped bytes are UTF-8 for the character expected below, so the text must be
        // decoded as UTF-8 on its way into a QString. The pen stroke on the same page must be left
        // out, as only images count as teaching data.
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_IMAGE, "{\"Image\":[{\"n\":\"\xe5\x9b\xbe.png\"}]}"));
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_PEN, "stroke"));
        QVERIFY(storeTrail(1, 2, TRAIL_TYPE_IMAGE, "second image"));
        QVERIFY(storeTrail(2, 3, TRAIL_TYPE_IMAGE, "page 3 image"));

        QHash<int, QVector<QString>> pages;
        // Entries already in the hash are kept and new ones go behind them, so a caller wanting
        // only stored data must pass an empty hash. Page 3 comes from note 2: the pages of all
        // notes are gathered.
        pages[2] = {QStringLiteral("already there")};
        QVERIFY(storage()->getTeachData(pages));
        QCOMPARE(pages.size(), 2);
        const QVector<QString> page2{QStringLiteral("already there"),
                                     QStringLiteral("{\"Image\":[{\"n\":\"图.png\"}]}"),
                                     QStringLiteral("second image")};
        QCOMPARE(pages.value(2), page2);
        QCOMPARE(pages.value(3), QVector<QString>{QStringLiteral("page 3 image")});
    }

    void nextDayOfADate_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("next");
        QTest::newRow("month end") << "2018-04-30"
                                   << "2018-05-01";
        QTest::newRow("year end") << "2018-12-31"
                                  << "2019-01-01";
        QTest::newRow("leap day") << "2020-02-28"
                                  << "2020-02-29";
        // Text that isn't a date, a day the calendar lacks and an empty string all give an empty
        // result, which callers can test for.
        QTest::newRow("no date") << "yesterday"
                                 << "";
        QTest::newRow("no such day") << "2018-02-30"
                                     << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void nextDayOfADate()
    {
        QFETCH(QString, date);
        QFETCH(QString, next);
        QCOMPARE(QString::fromStdString(IVloStorage::nextDay(date.toStdString())), next);
    }

    void subjectsOfOneDay_data()
    {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QStringList>("subjects");
        // "april" is stored at 10:00 on the day asked for and "may day" at 08:00 on the next, so
        // the whole day is covered and the following one is left out.
        QTest::newRow("2018-04-30") << "2018-04-30" << QStringList{"april"};
        QTest::newRow("2018-12-31") << "2018-12-31" << QStringList{"new year's eve"};
        QTest::newRow("a day without subjects") << "2018-06-01" << QStringList();
        QTest::newRow("no date") << "someday" << QStringList();
    }
    void subjectsOfOneDay()
    {
        QFETCH(QString, date);
        QFETCH(QStringList, subjects);
        writeSubjectFile();
        QCOMPARE(initVloHandle(), 0);
        std::list<sSubjectInfo> found;
        // A day without subjects and a text that is no date both count as success with an empty
        // list; false is left for storage that can't answer.
        QVERIFY(storage()->getSubjectListByDate(date.toStdString(), found));
        QStringList names;
        for (const sSubjectInfo& subject : found)
            names << QString::fromStdString(subject.SubjectName);
        QCOMPARE(names, subjects);
    }

    void historyQueriesReachTheSubjectFile()
    {
        writeSubjectFile();
        QCOMPARE(initVloHandle(), 0);
        std::map<unsigned, std::pair<std::string, std::string>> byId;
        // Results are keyed by knowledge ID, here 10 and 11; number 12 belongs to subject 3 and
        // stays out.
        QVERIFY(storage()->getKnowledgeListBySubject(1, byId));
        QCOMPARE(int(byId.size()), 2);
        QCOMPARE(byId[11].first, std::string("second question"));

        std::list<sKnowledgeInfo> found;
        // The search ignores case and matches part of a name: "QUESTION" finds "first question"
        // and "second question" but not "third".
        QVERIFY(storage()->searchKnowledgeList("QUESTION", found));
        QCOMPARE(int(found.size()), 2);

        unsigned classId = 0;
        QCOMPARE(storage()->getClassIdBySubjectId(3, classId), (unsigned short)0);
        QCOMPARE(classId, 4u);
        // Subject 99 doesn't exist, so the code is 1 and classId still holds the 4 from the call
        // before. Callers must look at the code before they use the id.
        QCOMPARE(storage()->getClassIdBySubjectId(99, classId), (unsigned short)1);
        QCOMPARE(classId, 4u);
    }
};

QTEST_GUILESS_MAIN(TestVloHandle)
#include "tst_syshandle_vlohandle.moc"
