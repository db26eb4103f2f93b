/*
 * Sends request strings through the page dispatcher and compares the text, code or success flag
 * that comes back. The fixture fills one app folder and the shared class, subject and vote data
 * once, and the expected answers are worked out from exactly that content. Qt Test runs the slots
 * in declaration order, and what one slot saves is seen by the slots after it, so the slot that
 * empties the vote has to stay behind the table-driven answers.
 */
#include "KeyedDatabase.h"
#include "TestAppFolder.h"
#include "VloHandle.h"
#include "VloPageFunctions.h"
#include "VloPageRequestDispatcher.h"
#include "VloRefreshVoteResult.h"

#include <QSignalSpy>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

using Signatures = VloPageRequestDispatcher::Signatures;

const int kKnowledge = 10;

// JSON written with single quotes; @ANN@ stands for the JSON text of the student whose name
// holds quotes, a backslash and a line break.
QString q(const char* text)
{
    return QString::fromUtf8(text)
        .replace(QLatin1Char('\''), QLatin1Char('"'))
        .replace(QStringLiteral("@ANN@"), QStringLiteral("\"Ann \\\"the\\\" \\\\ quick\\nbrown\""));
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    // QFile creates the file but not its folders, so they come first. When the open fails, QVERIFY
    // returns from this helper alone; the calling slot runs on with the failure recorded.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The two folder levels are bits of the knowledge id: the low five, then the next three. Knowledge
// 10 with device 3 gives storage/10/0/10_3.tmp, while knowledge 45 would go under storage/13/32.
QString handwritingPath(const QString& app, int knowledge, int device)
{
    return QStringLiteral("%1/storage/%2/%3/%4_%5.tmp")
        .arg(app)
        .arg(knowledge & 31)
        .arg(knowledge & 224)
        .arg(knowledge)
        .arg(device);
}

// Pens count from 1 and the answer rows from 0, so pen 3 fills answers[2] and a pen below 1 must
// not be passed. The block starts zeroed, which terminates the title and leaves unlisted pens
// empty. Letters past kVoteAnswerSize are cut off.
vote_multi voteBlock(const char* title, const QList<QPair<int, QByteArray>>& answers)
{
    vote_multi block{};
    std::strncpy(block.title, title, sizeof(block.title) - 1);
    for (const auto& [pen, letters] : answers)
        std::memcpy(block.answers[pen - 1], letters.constData(),
                    size_t(qMin(letters.size(), kVoteAnswerSize)));
    return block;
}

// Functions standing in for the handwriting player's three, with its signatures.
int playerContent(std::string& out)
{
    out = q("{'Trace':[[{'x':1,'y':2}]]}").toStdString();
    return 0;
}
int playerExports = 0;
int playerExport()
{
    ++playerExports;
    return 0;
}
int playerStop()
{
    return 0;
}

} // namespace

class TestPageBridge : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;

private slots:
    void initTestCase()
    {
        m_app = std::make_unique<TestAppFolder>();
        QCOMPARE(initVloHandle(), 0);

        QString name = QStringLiteral("Class One");
        // The first column is the pen id seen in the answers. The ids stand as 3, 1, 12 here and
        // come back as 1, 3, 12: sorted as numbers, since as text 12 would precede 3.
        std::map<int, std::vector<std::string>> rows{
            {1, {"3", "1", "Ann \"the\" \\ quick\nbrown"}},
            {2, {"1", "1", "张三"}},
            {3, {"12", "2", "Bob"}},
        };
        QVERIFY(VloClass::instance()->saveImportClassInfo(name, rows));
        QCOMPARE(VloClass::instance()->classID(1), 1);
        VloClass::instance()->setCurrentStuInfo(1);

        KeyedDatabase db(m_app->file("studata.dat"), TestAppFolder::kSubjectKey);
        // Subject 3 falls on the next day and must stay out of the first day's answer. Subject 2
        // belongs to class 7, the bare number requestClassBySubjectId:2 returns. Knowledge 11 goes
        // in before 10, yet the answer lists 10 first.
        QVERIFY2(db.exec("CREATE TABLE IF NOT EXISTS TSubject(ID INTEGER PRIMARY KEY, ClassID INTEGER, "
                         "SubjectName TEXT, SubjectDate TEXT);"
                         "CREATE TABLE IF NOT EXISTS TKnowledge(ID INTEGER PRIMARY KEY, SubjectID INTEGER, "
                         "KnowledgeName TEXT, KnowledgeDate TEXT);"
                         "INSERT INTO TSubject VALUES(1, 1, 'Maths', '2026-03-04 10:00:00');"
                         "INSERT INTO TSubject VALUES(2, 7, '语文', '2026-03-04 11:00:00');"
                         "INSERT INTO TSubject VALUES(3, 1, 'Art', '2026-03-05 09:00:00');"
                         "INSERT INTO TKnowledge VALUES(11, 1, 'ratio: part 2', '2026-03-04 10:20:00');"
                         "INSERT INTO TKnowledge VALUES(10, 1, 'fractions', '2026-03-04 10:05:00');"
                         "INSERT INTO TKnowledge VALUES(12, 2, '古诗', '2026-03-04 11:05:00');"),
                 db.lastError().c_str());

        // The four characters ahead of the JSON belong to the file and don't reach the page: the
        // replay answer starts at the brace.
        writeFile(handwritingPath(m_app->path(), kKnowledge, 3),
                  q("0000{'Trace':[[{'x':1,'y':2}]]}").toUtf8());
        // The JSON breaks off, so asking for pen 12's content fails, yet the pen is still listed
        // as having writing for knowledge 10. Pen 1 has no file and is missing from that list.
        writeFile(handwritingPath(m_app->path(), kKnowledge, 12), q("0000{'Trace':[").toUtf8());

        VloSysData::instance()->saveHandWriteDataCache(QStringLiteral("Lesson"), QStringLiteral("3"), 10);
        VloSysData::instance()->saveHandWriteDataCache(QStringLiteral("Other"), QStringLiteral("12"), 11);
        bool hasData = false;
        // The title decides which requests see a vote. Pen 3 has AC here and A in the untitled
        // block below: requestsltvotelist:3 gives only AC, while the vote table and the counts
        // take the untitled one.
        vote_multi titled = voteBlock("20260304101500", {{3, "AC"}, {12, "B"}});
        VloSysData::instance()->saveVoteResultDataCache(&titled, hasData);
        // Counts go by pen, not by letter: A comes from pens 1, 3 and 12, whose AA counts once, so
        // 3. Pen 40 is no student of the class, yet its F counts although it has no row in the
        // vote table. The G of pen 41 isn't counted.
        vote_multi current = voteBlock("", {{1, "AB"}, {3, "A"}, {12, "AA"}, {40, "F"}, {41, "G"}});
        VloSysData::instance()->saveVoteResultDataCache(&current, hasData);
    }

    void cleanupTestCase()
    {
        // Teardown reverses the setup: the handle is closed while the app folder still exists.
        uninitVloHandle();
        m_app.reset();
    }

    void answers_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("answer");

        QTest::newRow("subjects of a day") << "getsubjectinfo:2026-03-04"
                                           << q("{'value':[[1,1,'Maths','2026-03-04 10:00:00'],"
                                                "[2,7,'语文','2026-03-04 11:00:00']]}");
        QTest::newRow("no subjects") << "getsubjectinfo:2026-03-06" << q("{'value':[]}");
        QTest::newRow("knowledge ascending") << "getknowledgeinfo:1"
                                             << q("{'value':[[10,'fractions','2026-03-04 10:05:00'],"
                                                  "[11,'ratio: part 2','2026-03-04 10:20:00']]}");
        QTest::newRow("search with a colon") << "searchknowledgeinfo:ratio: part"
                                             << q("{'value':[[11,1,'ratio: part 2','2026-03-04 10:20:00']]}");
        QTest::newRow("search chinese")
            << "searchknowledgeinfo:古" << q("{'value':[[12,2,'古诗','2026-03-04 11:05:00']]}");
        QTest::newRow("class of a subject") << "requestClassBySubjectId:2"
                                            << "7";
        QTest::newRow("students with writing")
            << "requestspecifystuinfo:1:10" << q("{'value':[[3,@ANN@],[12,'Bob']]}");
        QTest::newRow("students of the class") << "requestspecifystuinfo:1:"
                                               << q("{'value':[[1,'张三'],[3,@ANN@],"
                                                    "[12,'Bob']]}");
        QTest::newRow("current class by id") << "requestcurrentstuinfo:1"
                                             << q("{'value':[[1,'张三'],[3,@ANN@],"
                                                  "[12,'Bob']]}");
        QTest::newRow("write results") << "requestslthwlist:" << q("{'value':[['3',10],['12',11]]}");
        QTest::newRow("a pen's titled votes") << "requestsltvotelist:3" << q("{'value':['AC']}");
        // The list has one entry per titled vote, empty where the pen gave no letters. Pens 61 and
        // 0 below get a list without entries instead, so the two results mean different things.
        QTest::newRow("a pen that never voted") << "requestsltvotelist:1" << q("{'value':['']}");
        QTest::newRow("pen above 60") << "requestsltvotelist:61" << q("{'value':[]}");
        QTest::newRow("pen 0") << "requestsltvotelist:0" << q("{'value':[]}");
        QTest::newRow("vote table") << "requestVoteTable:"
                                    << q("{'value':[['张三','AB'],[@ANN@,'A'],['Bob','AA']]}");
        QTest::newRow("choice counts") << "requestchoiseresult:" << q("{'value':[['A',3],['B',1],['F',1]]}");
        QTest::newRow("replay content") << "requestplaycontent:10:3" << q("{'Trace':[[{'x':1,'y':2}]]}");
        QTest::newRow("play") << "requestPlay:10:3"
                              << "{}";
        QTest::newRow("stop export") << "stopexportvideo"
                                     << "{}";
    }
    void answers()
    {
        QFETCH(QString, request);
        QFETCH(QString, answer);
        const VloPageAnswer result =
            VloPageRequestDispatcher::dispatch(VloPageFunctions::mainTable(), Signatures::Classroom, request);
        QVERIFY2(result.ok, qPrintable(result.message));
        QCOMPARE(result.text, answer);
        // At the top level fromJson takes an object or an array, and an answer may be a bare 7, so
        // the brackets make it [7]. The comparison above lets this check of the expected text
        // stand for the real one.
        QVERIFY(!QJsonDocument::fromJson(("[" + answer + "]").toUtf8()).isNull());
    }

    void failures_data()
    {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("code");

        // Codes 1 and 2 report well-formed requests that found nothing: no subject 99, no students
        // in class 5. The rows with -1 range from malformed ids and unknown words to a file that
        // is absent or isn't JSON.
        QTest::newRow("no class for subject") << "requestClassBySubjectId:99" << 1;
        QTest::newRow("subject id malformed") << "requestClassBySubjectId:x" << -1;
        QTest::newRow("subject id missing") << "getknowledgeinfo:" << -1;
        QTest::newRow("negative subject id") << "getknowledgeinfo:-3" << -1;
        QTest::newRow("class id missing") << "requestspecifystuinfo::10" << -1;
        QTest::newRow("knowledge id malformed") << "requestspecifystuinfo:1:1x" << -1;
        QTest::newRow("class without students") << "requestspecifystuinfo:5:10" << 2;
        QTest::newRow("pen id malformed") << "requestsltvotelist:three" << -1;
        QTest::newRow("file missing") << "requestplaycontent:10:1" << -1;
        QTest::newRow("file not json") << "requestplaycontent:10:12" << -1;
        QTest::newRow("content ids missing") << "requestplaycontent:" << -1;
        QTest::newRow("goback") << "goback" << -1;
        QTest::newRow("unknown word") << "requestEverything:" << -1;
        QTest::newRow("case matters") << "requestvotetable:" << -1;
    }
    void failures()
    {
        QFETCH(QString, request);
        QFETCH(int, code);
        const VloPageAnswer result =
            VloPageRequestDispatcher::dispatch(VloPageFunctions::mainTable(), Signatures::Classroom, request);
        QVERIFY(!result.ok);
        QCOMPARE(result.code, code);
        QVERIFY(!result.message.isEmpty());
    }

    // Saves an untitled block of zeros as the current vote, so it must run after answers(), whose
    // vote rows need the earlier letters. The counts then have no rows, while the table keeps a
    // row with empty text for each student.
    void noVoteAnswersGiveNoRows()
    {
        bool hasData = false;
        vote_multi empty{};
        VloSysData::instance()->saveVoteResultDataCache(&empty, hasData);
        const VloPageAnswer result = VloPageRequestDispatcher::dispatch(
            VloPageFunctions::mainTable(), Signatures::Classroom, "requestchoiseresult:");
        QCOMPARE(result.text, (q("{'value':[]}")));
        const VloPageAnswer table = VloPageRequestDispatcher::dispatch(
            VloPageFunctions::mainTable(), Signatures::Classroom, "requestVoteTable:");
        QCOMPARE(table.text, (q("{'value':[['张三',''],[@ANN@,''],['Bob','']]}")));
    }

    void refreshAsksTheLessonWindow()
    {
        // The spy has to listen before the dispatch: the signal is counted as it is emitted, and
        // no event loop runs before the size is compared.
        QSignalSpy spy(VloRefreshVoteResult::instance(), &VloRefreshVoteResult::sigRefreshVoteResult);
        const VloPageAnswer result = VloPageRequestDispatcher::dispatch(
            VloPageFunctions::mainTable(), Signatures::Classroom, "requestRefreshVoteResult:");
        QVERIFY(result.ok);
        QCOMPARE(spy.size(), 1);
    }

    void exportGoesToTheRegisteredPanel()
    {
        QList<QPair<int, int>> exports;
        VloPageFunctions::setExportHandler([&](int k, int d) { exports << qMakePair(k, d); });
        const VloPageAnswer result = VloPageRequestDispatcher::dispatch(
            VloPageFunctions::popupTable(), Signatures::Classroom, "exportvideo:10:3");
        // The handler writes to the local list by reference, so it is removed before any check
        // that could leave the slot early and keep it registered.
        VloPageFunctions::setExportHandler(nullptr);
        QVERIFY(result.ok);
        QCOMPARE(exports, (QList<QPair<int, int>>{{10, 3}}));
        QVERIFY(!VloPageRequestDispatcher::dispatch(VloPageFunctions::popupTable(), Signatures::Classroom,
                                                    "exportvideo:10")
                     .ok);
    }

    void popupTableAnswersOnlyReplayRequests()
    {
        const QMap<QString, void*> popup = VloPageFunctions::popupTable();
        QCOMPARE(popup.keys(), (QStringList{"exportvideo", "getplayconntent", "stopexportvideo"}));
        QVERIFY(!VloPageRequestDispatcher::dispatch(popup, Signatures::Classroom, "requestVoteTable:").ok);
        QVERIFY(
            VloPageRequestDispatcher::dispatch(popup, Signatures::Classroom, "requestplaycontent:10:3").ok);
    }

    void playerSignatures()
    {
        // A void* carries no type, so the dispatcher has only the name and Signatures::Player to
        // go by; a function with other parameters under one of these names would be called
        // wrongly.
        const QMap<QString, void*> player{
            {"getplayconntent", reinterpret_cast<void*>(&playerContent)},
            {"exportvideo", reinterpret_cast<void*>(&playerExport)},
            {"stopexportvideo", reinterpret_cast<void*>(&playerStop)},
        };
        const VloPageAnswer content =
            VloPageRequestDispatcher::dispatch(player, Signatures::Player, "requestplaycontent:");
        QCOMPARE(content.text, (q("{'Trace':[[{'x':1,'y':2}]]}")));
        QVERIFY(VloPageRequestDispatcher::dispatch(player, Signatures::Player, "exportvideo:").ok);
        QCOMPARE(playerExports, 1);
        QVERIFY(VloPageRequestDispatcher::dispatch(player, Signatures::Player, "stopexportvideo").ok);
    }
};

QTEST_MAIN(TestPageBridge)
#include "tst_pagebridge.moc"
