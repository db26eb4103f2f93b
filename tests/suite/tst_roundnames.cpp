// Record names and subjects that the interaction program stores and echoes: the real program
// from a private folder, its replies through the classroom program's event reader, and what it
// stored through the classroom program's storage facade. Names holding argument markers,
// line ends, event words or direction overrides must neither be substituted nor split the
// reply, and what is stored equals what the parent is told.

#include "ChildHarness.h"
#include "IVloStorage.h"
#include "VloAppDir.h"
#include "VloChildEventReader.h"
#include "VloHandle.h"
#include "VloLineProtocol.h"
#include "VloVoteBlockReader.h"

#include <QDate>
#include <QtTest>

#include <memory>

// Drives one shared child process through data rows and then a vote. Each row sends a subject and
// a name as commands, feeds the child's new output to an event reader, and uses the knowledge id
// from the reply to look the record up in storage. The reply and the stored record are both held
// against the same expected strings, so a difference between them fails the row. The vote test
// needs the same running child, but takes its title from the vote block instead of the output.
class tst_RoundNames : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void namesAndSubjects_data();
    void namesAndSubjects();
    void voteTitle();

private:
    // The name and subject name the classroom program reads back for a knowledge point.
    bool storedRecord(int knowledgeId, QString* name, QString* subject);

    // Started once for all rows, so its output and reply counts keep growing; tests compare
    // against values taken beforehand, not against zero.
    std::unique_ptr<ChildHarness> m_child;
};

void tst_RoundNames::initTestCase()
{
    m_child.reset(new ChildHarness);
    QVERIFY(m_child->start());
    // The device is plugged only after the program has looked for one; the wait for "open" then
    // keeps the first row from starting before the device is in use.
    m_child->script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
    QVERIFY(m_child->waitForCall(QStringLiteral("open")));
}

void tst_RoundNames::cleanupTestCase()
{
    m_child->terminate();
    VLO_VERIFY_ENDS(m_child->process());
}

// Opens the child's folder through the storage facade inside the test process and searches today's
// subjects for the id. Returns false and leaves both outputs untouched when the storage does not
// open or no subject holds the id.
bool tst_RoundNames::storedRecord(int knowledgeId, QString* name, QString* subject)
{
    VloAppDir::setOverride(m_child->appDir());
    bool found = false;
    if (initVloHandle() == 0) {
        std::list<sSubjectInfo> subjects;
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        IVloStorage::instance()->getSubjectListByDate(today, subjects);
        for (const sSubjectInfo& info : subjects) {
            std::map<unsigned, std::pair<std::string, std::string>> knowledge;
            IVloStorage::instance()->getKnowledgeListBySubject(unsigned(info.ID), knowledge);
            const auto it = knowledge.find(unsigned(knowledgeId));
            if (it == knowledge.end())
                continue;
            *name = QString::fromStdString(it->second.first);
            *subject = QString::fromStdString(info.SubjectName);
            found = true;
        }
    }
    uninitVloHandle();
    // Clears the override so that the child's folder does not stay in force after the lookup.
    VloAppDir::setOverride(QString());
    return found;
}

void tst_RoundNames::namesAndSubjects_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("storedSubject");
    QTest::addColumn<QString>("storedName");

    // A name put into a reply with QString::arg could have its own "%1" filled by a later
    // argument; it must come back literally.
    QTest::newRow("argument marker") << "Math"
                                     << "%1"
                                     << "Math"
                                     << "%1";
    QTest::newRow("markers in text") << "50%1 off"
                                     << "50%2 off"
                                     << "50%1 off"
                                     << "50%2 off";
    QTest::newRow("line ends") << "Ma\r\nth"
                               << "a\r\nb"
                               << "Math"
                               << "ab";
    // The explicit lengths 5 and 3 count the embedded NUL; without them fromUtf16 would stop there
    // and send only "Ma" and "a".
    QTest::newRow("NUL") << QString::fromUtf16(u"Ma\0th", 5) << QString::fromUtf16(u"a\0b", 3) << "Math"
                         << "ab";
    // Nothing is left of this name, yet the round must still be stored and answered with a
    // positive id.
    QTest::newRow("event word alone") << "Math"
                                      << "vlo_scm"
                                      << "Math"
                                      << "";
    // The "y" directly after the event word goes with it, leaving "x"; in the next row the text
    // from the dash on stays, leaving "a-1-2".
    QTest::newRow("event word inside") << "Mathvlo_cnsw"
                                       << "xvlo_voteresulty"
                                       << "Math"
                                       << "x";
    QTest::newRow("event word in upper case") << "Math"
                                              << "aVLO_WRITERESULT-1-2"
                                              << "Math"
                                              << "a-1-2";
    QTest::newRow("direction override")
        << QString::fromUtf16(u"\u202eMath") << QString::fromUtf16(u"\u202eabc") << "Math"
        << "abc";
    // Dashes also separate the fields of a reply, so the reader must still return "Part-2-a"
    // whole.
    QTest::newRow("dashes stay") << "Unit-1"
                                 << "Part-2-a"
                                 << "Unit-1"
                                 << "Part-2-a";
}

void tst_RoundNames::namesAndSubjects()
{
    QFETCH(QString, subject);
    QFETCH(QString, name);
    QFETCH(QString, storedSubject);
    QFETCH(QString, storedName);

    ChildHarness& child = *m_child;
    // Marks where this row's output begins, so the reader is not fed the replies of earlier rows.
    const int before = child.output().size();
    const int results = child.outputCount(QStringLiteral("vlo_writeresult"));
    child.command(QStringLiteral("vlo_cilf-0-") + subject);
    child.command(QStringLiteral("vlo_writerename-0-") + name);
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult"), results + 1));

    VloChildEventReader reader;
    QStringList events;
    QString readName;
    int knowledgeId = 0;
    // Every connected signal leaves an entry, so a name that is read as an event of its own shows
    // up as an extra one in the exact comparison below.
    connect(&reader, &VloChildEventReader::sigHideThis, [&] { events << "hide"; });
    connect(&reader, &VloChildEventReader::sigVoteResult, [&] { events << "vote result"; });
    connect(&reader, &VloChildEventReader::sigZValue, [&] { events << "window used"; });
    connect(&reader, &VloChildEventReader::sigRename, [&] { events << "rename"; });
    connect(&reader, &VloChildEventReader::sigDeleteTip, [&] { events << "delete tip"; });
    connect(&reader, &VloChildEventReader::sigWriteReslut, [&](const QString& n, const QString&, int id) {
        events << "write result";
        readName = n;
        knowledgeId = id;
    });
    reader.feed(child.output().mid(before).toUtf8());
    QCOMPARE(events, (QStringList{"hide", "write result"}));
    QCOMPARE(readName, storedName);
    QVERIFY(knowledgeId > 0);

    QString name2;
    QString subject2;
    QVERIFY(storedRecord(knowledgeId, &name2, &subject2));
    QCOMPARE(name2, storedName);
    QCOMPARE(subject2, storedSubject);
}

// A vote's title reaches the classroom program in the vote block, cleaned as names are.
void tst_RoundNames::voteTitle()
{
    ChildHarness& child = *m_child;
    const int results = child.outputCount(QStringLiteral("vlo_voteresult"));
    child.command(QString::fromUtf16(u"vlo_voterename-0-\u202e2024\r\n0501vlo_ocrw"));
    QVERIFY(child.waitForCall(QStringLiteral("send 3")));
    child.script(QStringLiteral("exitvote 0=A"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult"), results + 1));
    QByteArray block;
    QVERIFY(VloVoteBlockReader::read(&block));
    // Going through constData() cuts the block at its first NUL, so only the title at its start is
    // compared.
    QCOMPARE(QByteArray(block.constData()), QByteArray("20240501"));
}

QTEST_MAIN(tst_RoundNames)
#include "tst_roundnames.moc"
