/*
 * Runs the class model against real storage. Before each test, and each row of a data-driven one,
 * the services start on a new TestAppFolder; afterwards they stop, so no class or student carries
 * over. Tests mostly import classes through the model and read them back by list index or class
 * id. Index 0 is the temporary class, whose students come from initTempClassInfo instead of an
 * import. Student sets are compared in their own order, which in these tests runs by device
 * number.
 */
#include "TestAppFolder.h"
#include "VloClass.h"
#include "VloHandle.h"

#include <QtTest>

#include <memory>

namespace {
using Rows = std::map<int, std::vector<std::string>>;
using Students = std::set<sStudentInfo>;

// "device group name" per student.
Rows rowsOf(const QStringList& students)
{
    // Row keys count from 1 and follow the order of the list. "1|1|Ann" as first entry becomes row
    // 1 with the cells "1", "1" and "Ann". An empty list gives an empty map, which imports as a
    // class without students.
    Rows rows;
    int row = 1;
    for (const QString& line : students) {
        std::vector<std::string> cells;
        for (const QString& cell : line.split(QLatin1Char('|')))
            cells.push_back(cell.toStdString());
        rows[row++] = cells;
    }
    return rows;
}

// Lines come out in the set's own order, so one comparison checks both the content and the
// sorting.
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
} // namespace

class TestVloClass : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestAppFolder> m_app;
    VloClass* model() { return VloClass::instance(); }

    // Stores a class and returns its id, or -1 when the import is refused.
    int importClass(const QString& name, const QStringList& students)
    {
        // The import may write a name back through its first argument, so it needs a variable and
        // not the caller's constant.
        QString text = name;
        Rows rows = rowsOf(students);
        if (!model()->saveImportClassInfo(text, rows))
            return -1;
        // A new class joins at the end of the list, so the last index belongs to the one just
        // stored.
        return model()->classID(model()->classCount() - 1);
    }
    static void writeHandwriting(const QString& root, int knowledge, int device)
    {
        // The folder comes from the bits of the knowledge number: for 99, 99 & 31 is 3 and 99 &
        // 224 is 96, so device 1 writes storage/3/96/99_1.tmp. The model finds handwriting by this
        // layout, so both must change together.
        const QString dir =
            QStringLiteral("%1/storage/%2/%3").arg(root).arg(knowledge & 31).arg(knowledge & 224);
        QDir().mkpath(dir);
        QFile file(QStringLiteral("%1/%2_%3.tmp").arg(dir).arg(knowledge).arg(device));
        file.open(QIODevice::WriteOnly);
        file.write("0000{}");
    }

private slots:
    void init()
    {
        m_app = std::make_unique<TestAppFolder>();
        QVERIFY(m_app->isValid());
        initVloHandle();
    }
    void cleanup()
    {
        // The services stop while their folder still exists; the folder goes last.
        uninitVloHandle();
        m_app.reset();
    }

    void temporaryClassStandsFirst_data()
    {
        // An index outside the list is no error: it yields an empty name, id 0 and the temporary
        // flag. Callers therefore can't tell a bad index from the temporary class by its id.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("temporary");
        QTest::newRow("0") << 0 << "tempClass" << 0 << true;
        QTest::newRow("-1") << -1 << "" << 0 << true;
        QTest::newRow("count") << 1 << "" << 0 << true;
        QTest::newRow("far out") << 1000 << "" << 0 << true;
    }
    void temporaryClassStandsFirst()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(int, id);
        QFETCH(bool, temporary);
        QCOMPARE(model()->classCount(), 1);
        QCOMPARE(model()->className(index), name);
        QCOMPARE(model()->classID(index), id);
        QCOMPARE(model()->isTempClass(index), temporary);
    }

    void textsFollowTheInstalledTranslation()
    {
        // Fallback names are looked up at each call: getStudentName(7) changes back to "Student7"
        // as soon as the translator is removed. The temporary class's name is fixed earlier, so
        // the model must be made anew after the translator is installed.
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_SysHandle_zh_CN.qm")));
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // The temporary class takes its name when the model is made.
        uninitVloHandle();
        TestAppFolder::resetServices();
        initVloHandle();
        QCOMPARE(model()->className(0), QStringLiteral("临时班级"));
        QCOMPARE(model()->getStudentName(7), QStringLiteral("学生7"));
        QCOMPARE(model()->getGroupName(3), QStringLiteral("组"));
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(model()->getStudentName(7), QStringLiteral("Student7"));
        QCOMPARE(model()->getGroupName(0), QStringLiteral("Group"));
    }

    void importedClassesJoinTheList()
    {
        QVERIFY(importClass(QStringLiteral("一班"), {"1|1|Ann"}) > 0);
        QVERIFY(importClass(QStringLiteral("Two"), {}) > 0);
        QString name;
        // This import has an empty name. The model picks one and hands it back through the
        // argument; with three entries already in the list it is "4".
        Rows rows = rowsOf({"3|1|Cy"});
        QVERIFY(model()->saveImportClassInfo(name, rows));
        QCOMPARE(name, QStringLiteral("4"));
        QCOMPARE(model()->classCount(), 4);
        QCOMPARE(model()->className(1), QStringLiteral("一班"));
        QCOMPARE(model()->className(3), QStringLiteral("4"));
        QVERIFY(!model()->isTempClass(3));

        // And they are stored: a fresh model reads the same list.
        uninitVloHandle();
        // Without the reset between stop and start, the old model could answer from memory and the
        // check would say nothing about storage.
        TestAppFolder::resetServices();
        initVloHandle();
        QCOMPARE(model()->classCount(), 4);
        QCOMPARE(model()->className(3), QStringLiteral("4"));
    }

    void deletingAClass()
    {
        // The list is temporary, A, B. Once A is deleted, B moves from index 2 to 1 but keeps its
        // id, so ids outlive a deletion and indexes don't. Asking for the deleted class's students
        // succeeds with an empty set.
        const int first = importClass("A", {"1|1|Ann"});
        const int second = importClass("B", {"2|1|Bo"});
        // Not in the list: storage answers, the list stays.
        QVERIFY(model()->delClass(second + 100));
        QCOMPARE(model()->classCount(), 3);
        QVERIFY(model()->delClass(first));
        QCOMPARE(model()->classCount(), 2);
        QCOMPARE(model()->classID(1), second);
        Students students;
        QVERIFY(model()->getClassStuInfo(first, students));
        QVERIFY(students.empty());
    }

    void studentsOfTheLesson()
    {
        // The students are given out of device order on purpose, as the checks below expect them
        // sorted. The escaped bytes are the UTF-8 form of the name expected for device 1.
        const int id = importClass("A", {"5|2|Eve", "1|2|\xe5\xbc\xa0\xe4\xb8\x89", "3|1|Cy"});
        model()->setCurrentStuInfo(id);
        QCOMPARE(model()->getStudentName(1), QStringLiteral("张三"));
        QCOMPARE(model()->getStudentName(7), QStringLiteral("Student7"));
        QCOMPARE(model()->getStudentName(-2), QStringLiteral("Student-2"));

        // The 99 must vanish, as the list is replaced and not appended to. Nodes are device
        // numbers less one: group 2 holds devices 1 and 5, hence 0 and 4. A group nobody is in
        // leaves the list empty.
        QList<int> nodes{99};
        model()->getStudentList(2, nodes);
        QCOMPARE(nodes, (QList<int>{0, 4}));
        model()->getStudentList(9, nodes);
        QVERIFY(nodes.isEmpty());
        // Groups appear once each, in the order the sorted students first mention them: device 1
        // brings 2, device 3 brings 1, and device 5 repeats 2.
        QList<int> groups{99};
        model()->getGroupList(groups);
        QCOMPARE(groups, (QList<int>{2, 1}));

        Students current;
        model()->getCurrentStuInfo(current);
        QCOMPARE(describe(current), (QStringList{"1|2|张三", "3|1|Cy", "5|2|Eve"}));
    }

    void temporaryStudentsLiveInMemory()
    {
        Students temp{{4, 1, "t4"}, {2, 3, "t2"}};
        model()->initTempClassInfo(temp);
        // The old entry shows that the output set is emptied before it is filled.
        Students out{{9, 9, "old"}};
        QVERIFY(model()->getClassStuInfo(0, out));
        QCOMPARE(describe(out), (QStringList{"2|3|t2", "4|1|t4"}));
        model()->setCurrentStuInfo(0);
        QCOMPARE(model()->getStudentName(4), QStringLiteral("t4"));
    }

    void studentsWithHandwriting_data()
    {
        QTest::addColumn<QString>("roster");     // "stored" students or "temporary" ones
        QTest::addColumn<QList<int>>("written"); // devices with a file for knowledge 99
        QTest::addColumn<int>("result");
        QTest::addColumn<QList<int>>("kept");
        // Result 2 means the class has no students, even though a file exists. A class with
        // students of whom nobody wrote gives 0 and an empty set.
        QTest::newRow("no students") << "" << QList<int>{1} << 2 << QList<int>{};
        QTest::newRow("nobody wrote") << "stored" << QList<int>{} << 0 << QList<int>{};
        // Device 8 has a file but no place in the class, so it is dropped; device 3 is in the
        // class but has no file.
        QTest::newRow("some wrote") << "stored" << QList<int>{1, 5, 8} << 0 << QList<int>{1, 5};
        QTest::newRow("temporary class") << "temporary" << QList<int>{3} << 0 << QList<int>{3};
    }
    void studentsWithHandwriting()
    {
        QFETCH(QString, roster);
        QFETCH(QList<int>, written);
        QFETCH(int, result);
        QFETCH(QList<int>, kept);
        for (int device : written)
            writeHandwriting(m_app->path(), 99, device);
        // The temporary case imports an empty class too, then switches to id 0 below.
        int classId =
            importClass("A", roster == "stored" ? QStringList{"1|1|a", "3|1|c", "5|2|e"} : QStringList{});
        if (roster == "temporary") {
            Students temp{{3, 1, "t3"}, {6, 1, "t6"}};
            model()->initTempClassInfo(temp);
            classId = 0;
        }
        Students out;
        QCOMPARE(model()->getHistoryKnowlegeClassStuInfo(classId, 99, out), result);
        QList<int> devices;
        for (const sStudentInfo& s : out)
            devices << s.DeviceId;
        QCOMPARE(devices, kept);
    }

    void studentsWithHandwritingWhenStorageFails()
    {
        const int id = importClass("A", {"1|1|a"});
        // The class is imported first, so the stopped storage is the only reason for failure.
        // Result 1 keeps this apart from 2, a class without students.
        uninitVloHandle();
        Students out;
        QCOMPARE(model()->getHistoryKnowlegeClassStuInfo(id, 99, out), 1);
    }

    void classJson_data()
    {
        QTest::addColumn<QString>("roster"); // "" for the temporary class
        QTest::addColumn<QByteArray>("subject");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("temporary class") << "" << QByteArray("\xe6\x95\xb0\xe5\xad\xa6") << true
                                         << QByteArray("{\"Subject\":\"\xe6\x95\xb0\xe5\xad\xa6\"}");
        // Bo is imported first, yet device 1 leads the JSON. An's name carries quotes and a
        // backslash to check the escaping.
        QTest::newRow("stored class")
            << "2|1|Bo;1|3|An \"Al\" \\ 1" << QByteArray("Maths") << true
            << QByteArray("{\"Subject\":\"Maths\",\"ClassInfo\":[{\"deviceId\":1,\"groupId\":3,\"stuName\":"
                          "\"An \\\"Al\\\" \\\\ 1\"},{\"deviceId\":2,\"groupId\":1,\"stuName\":\"Bo\"}]}");
        QTest::newRow("stored class without students")
            << "none" << QByteArray("Maths") << false << QByteArray("kept");
    }
    void classJson()
    {
        QFETCH(QString, roster);
        QFETCH(QByteArray, subject);
        QFETCH(bool, result);
        QFETCH(QByteArray, json);
        int classId = 0;
        // An empty roster leaves the id at 0, the temporary class; "none" imports a class without
        // students.
        if (!roster.isEmpty())
            classId = importClass("A", roster == "none" ? QStringList{} : roster.split(';'));
        // The temporary class's students never show in its JSON.
        Students temp{{1, 1, "t1"}};
        model()->initTempClassInfo(temp);

        // On failure the output must stay untouched, so the row with result false expects this
        // very text back.
        std::string out = "kept";
        QCOMPARE(model()->getClassJsonInfo(classId, subject.toStdString(), out), result);
        QCOMPARE(QByteArray::fromStdString(out), json);
    }
};

QTEST_GUILESS_MAIN(TestVloClass)
#include "tst_syshandle_vloclass.moc"
