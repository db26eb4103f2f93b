// What other modules read of the middleware's files: the storage engine's history queries and
// class tables over the subject storage, and the classroom side's handwriting-file reader.
#include "CHistoryStorageMgr.h"
#include "CStorageInterface.h"
#include "HandWriteDataAsyncSave.h"
#include "ICusStorage.h"
#include "IVloFileOperation.h"
#include "JsonTrans.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClassInfoData.h"

#include <QtTest>

#include <memory>

// Each test works in an application directory of its own: init() points VloAppDir at a fresh
// temporary directory and cleanup() takes it away again, so no file or setting passes from one row
// to the next.
class TestNeighbours : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_app = nullptr;

    // Dates are made relative to today because the stored rows get their date at the moment the
    // test adds them.
    static QString day(int offset) { return QDate::currentDate().addDays(offset).toString("yyyy-MM-dd"); }

private slots:
    void init()
    {
        m_app = new QTemporaryDir;
        QVERIFY(m_app->isValid());
        // The override is set before the singletons are dropped, so whatever a test creates next
        // finds the new directory already in place.
        VloAppDir::setOverride(m_app->path());
        Singleton<ICusStorage>::clear();
        Singleton<VloClassInfoData>::clear();
        Singleton<HandWriteDataAsyncSave>::clear();
    }
    void cleanup()
    {
        // The storage and the handwriting saver go before the directory does, since both work on
        // files inside it.
        Singleton<ICusStorage>::clear();
        Singleton<HandWriteDataAsyncSave>::clear();
        VloAppDir::setOverride(QString());
        delete m_app;
    }

    // The rows vary which side creates the file first and whether the keys come from the settings,
    // because both sides must be able to read it in either case.
    void writingTasksReachTheHistoryQueries_data()
    {
        QTest::addColumn<bool>("engineFirst");
        QTest::addColumn<bool>("configuredKeys");
        QTest::newRow("subject storage makes the file") << false << false;
        QTest::newRow("engine makes the file") << true << false;
        QTest::newRow("configured keys") << false << true;
    }
    void writingTasksReachTheHistoryQueries()
    {
        QFETCH(bool, engineFirst);
        QFETCH(bool, configuredKeys);
        if (configuredKeys) {
            // The keys must be in the settings before either side is constructed and touches the
            // file.
            VloAppSettings::setValue("StorageKey", "site key one");
            VloAppSettings::setValue("SubjectStorageKey", "site key two");
        }
        std::unique_ptr<CStorageInterface> engine;
        // In the other rows the engine stays null here and is only made after the subject and
        // knowledge rows are written.
        if (engineFirst)
            engine.reset(new CStorageInterface);

        ICusStorage* storage = ICusStorage::instance();
        int subject = 0;
        QVERIFY(storage->getSubjectID("Maths 数学", 3, subject));
        int first = 0;
        int second = 0;
        QVERIFY(storage->addKnowledge(subject, "Fractions", "2", first));
        // The apostrophe checks that quotes survive both the insert and the search further down.
        QVERIFY(storage->addKnowledge(subject, "It's about angles", "5", second));

        if (!engine)
            engine.reset(new CStorageInterface);
        CHistoryStorageMgr* history = engine->getHistoryMgr();
        std::list<sSubjectInfo> subjects;
        // The start date is included and the end date is not: today to tomorrow finds the subject
        // added today, while yesterday to today finds nothing.
        QVERIFY(history->getSubjectTotal(day(0).toStdString(), day(1).toStdString(), subjects));
        QCOMPARE(subjects.size(), size_t(1));
        QCOMPARE(subjects.front().ID, subject);
        QCOMPARE(subjects.front().ClassID, 3);
        QCOMPARE(subjects.front().SubjectName, std::string("Maths 数学"));
        QVERIFY(QString::fromStdString(subjects.front().SubjectDate).startsWith(day(0)));
        subjects.clear();
        QVERIFY(history->getSubjectTotal(day(-1).toStdString(), day(0).toStdString(), subjects));
        QVERIFY(subjects.empty());

        // The map is keyed by knowledge id; each pair holds the name first and the date second.
        std::map<unsigned, std::pair<std::string, std::string>> knowledge;
        QVERIFY(history->getKnowledgeTotalBySubject(subject, knowledge));
        QCOMPARE(knowledge.size(), size_t(2));
        QCOMPARE(knowledge[first].first, std::string("Fractions"));
        QVERIFY(QString::fromStdString(knowledge[second].second).startsWith(day(0)));

        std::list<sKnowledgeInfo> found;
        // The lower-case search text matches the start of "It's about angles", so the search
        // ignores case and accepts part of a name.
        QVERIFY(history->searchKnowledge("it's", found));
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found.front().ID, second);
        QCOMPARE(found.front().SubjectID, subject);

        unsigned classId = 0;
        // Here 0 means success and the class id comes back through the reference, unlike the bool
        // queries above.
        QCOMPARE(history->getClassIdBySubjectId(subject, classId), (unsigned short)0);
        QCOMPARE(classId, 3u);
    }

    void importedClassIsTheRosterOfThePens()
    {
        int classId = 0;
        {
            // The inner scope destroys the engine before the roster reads the class, so the roster
            // depends only on what was stored.
            CStorageInterface engine;
            const std::map<int, std::vector<std::string>> rows{
                {1, {"5", "2", "Li Lei"}}, {2, {"12", "1", "韩梅梅"}}, {3, {"7", "2", "Wang"}}};
            QVERIFY(engine.importClassInfo(classId, "Class 1", rows));
        }
        VloClassInfoData* roster = VloClassInfoData::instance();
        QVERIFY(roster->loadClassInfo(classId));
        // Imported rows hold device number, group and name, while the roster counts from zero:
        // device "5" is index 4. Index 0 has no row and gets the default name made from its
        // number, 01.
        QCOMPARE(roster->getStuName(4), QString("Li Lei"));
        QCOMPARE(roster->getStuName(11), QString("韩梅梅"));
        QCOMPARE(roster->getStuName(0), QString("01Student"));
        QList<int> group;
        roster->getStuGroup(2, group);
        QCOMPARE(group, (QList<int>{4, 6}));
    }

    void classroomSideReadsTheHandwritingFiles_data()
    {
        QTest::addColumn<int>("knowledgeId");
        QTest::addColumn<int>("deviceId");
        QTest::newRow("37/5") << 37 << 5;
        QTest::newRow("300/12") << 300 << 12;
        QTest::newRow("1000/60") << 1000 << 60;
    }
    void classroomSideReadsTheHandwritingFiles()
    {
        QFETCH(int, knowledgeId);
        QFETCH(int, deviceId);
        // Each point is two numbers in one int, the second in the low 15 bits: (120 << 15) | 3400
        // is 3935560. The second page also carries an empty list, which must survive the round
        // trip.
        const QVector<QList<int>> page1{{(120 << 15) | 3400, (125 << 15) | 3390}};
        const QVector<QList<int>> page3{{(9000 << 15) | 16000}, {}};
        std::string json1;
        std::string json3;
        JsonTrans::createCanvasItemJson(page1, json1);
        JsonTrans::createCanvasItemJson(page3, json3);
        HandWriteDataAsyncSave::instance()->addTask(knowledgeId, deviceId, json1);
        HandWriteDataAsyncSave::instance()->addTask(knowledgeId, deviceId, json3);
        // Saving is asynchronous, so the saver is shut down before the files are read.
        HandWriteDataAsyncSave::instance()->uninit();

        QVERIFY(IVloFileOperation::isStuHandWriteExist(knowledgeId, deviceId));
        QVERIFY(!IVloFileOperation::isStuHandWriteExist(knowledgeId, deviceId + 1));
        std::string read;
        QCOMPARE(IVloFileOperation::readStudentHandwriteData(knowledgeId, deviceId, read), 0);
        std::string both;
        // Two tasks for one device read back as one document, in the order they were added, byte
        // for byte what serialising both pages together gives.
        JsonTrans::createCanvasItemJson(page1 + page3, both);
        QCOMPARE(QByteArray::fromStdString(read), QByteArray::fromStdString(both));
    }
};

QTEST_GUILESS_MAIN(TestNeighbours)
#include "tst_neighbours.moc"
