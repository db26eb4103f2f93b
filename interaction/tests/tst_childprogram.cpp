/*
 * Runs the child program as a real process and checks it from outside, through the text commands
 * it is given, the driver calls and replies it makes, and the database, handwriting files and
 * shared vote block it leaves behind. Commands go in through command() and device events through
 * script(), two channels with no order between them, so the tests wait for a call or a reply
 * before using the other one. A "devnum" line at the end of a script, or a numbered "setConfig"
 * command, serves as the marker that earlier input has been handled. The table tests for commands
 * and subjects share one child, whose state carries over from row to row; the other tests start
 * their own.
 */
#include "ChildHarness.h"
#include "VloHandwritingPath.h"
#include "VloInteractionKeys.h"
#include "VloProgramCheck.h"
#include "VloWait.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSharedMemory>
#include <QtTest>

#include <memory>
#include <sqlite3.h>

namespace {

// Has to equal the key that the child uses for studata.dat, because queryRow() opens that same
// file; with a different key the queries yield no row.
const QString kStoreKey = QStringLiteral("kelva582");

// One row of a keyed database, by a query that takes one integer.
QStringList queryRow(const QString& file, const char* sql, int id)
{
    // Stays empty when opening, keying, preparing or stepping fails, or when no row matches.
    // Callers therefore look at the size and cannot tell these cases apart.
    QStringList row;
    sqlite3* db = nullptr;
    const QByteArray key = kStoreKey.toUtf8();
    // Opening read-only keeps the check from creating a missing database, which would hide that
    // the child never wrote one. The key has to be set before the first statement, since preparing
    // a query already reads the schema.
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
            SQLITE_OK &&
        sqlite3_key(db, key.constData(), key.size()) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            // SQLite numbers its parameters from 1, so this is the first "?" of the query.
            sqlite3_bind_int(statement, 1, id);
            if (sqlite3_step(statement) == SQLITE_ROW) {
                // Integer columns are converted to text by SQLite, and a NULL column becomes an
                // empty string, so a found row has as many entries as the query has columns.
                for (int column = 0; column < sqlite3_column_count(statement); ++column)
                    row << QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, column)));
            }
            // The statement must be finalized before the close below, which otherwise refuses with
            // a busy error and leaves the connection open.
            sqlite3_finalize(statement);
        }
    }
    // Reached on the failure paths too: a failed open normally still hands out a handle that has
    // to be closed, and closing a null handle does nothing.
    sqlite3_close(db);
    return row;
}

// The knowledge point's name, minutes text, subject name and class id.
QStringList knowledgeRecord(const QString& appDir, int knowledgeId)
{
    const QString file = appDir + QStringLiteral("/studata.dat");
    const QStringList knowledge = queryRow(
        file, "SELECT KnowledgeName, KnowledgeText, SubjectID FROM TKnowledge WHERE ID = ?", knowledgeId);
    // Three columns were asked for, so another size means that the record was not found or could
    // not be read.
    if (knowledge.size() != 3)
        return {};
    // The subject is looked up by the id stored in the knowledge row, so the result also proves
    // that the two tables are linked. If the subject row is missing, two entries come back instead
    // of four and the caller's comparison fails.
    const QStringList subject =
        queryRow(file, "SELECT SubjectName, ClassID FROM TSubject WHERE ID = ?", knowledge.at(2).toInt());
    return QStringList{knowledge.at(0), knowledge.at(1)} + subject;
}

// The strokes of a handwriting file: "0000" then {"Trace": [[{"x":..,"y":..},...],...]}.
QJsonArray handwritingStrokes(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = false;
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    // The four leading characters are not part of the JSON. They are checked here and cut off by
    // mid(4) below, as the parser would reject the text with them in front.
    if (!bytes.startsWith("0000"))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes.mid(4), &error);
    *ok = error.error == QJsonParseError::NoError && document.object().value("Trace").isArray();
    // After a parse error this is an empty array, the same as for a file with an empty "Trace";
    // the ok flag is what tells the two apart.
    return document.object().value("Trace").toArray();
}

// "vlo_writeresult-<name>-<minutes>-<id>": minutes and id, read from the right.
bool parseWriteResult(const QString& output, const QString& name, int* minutes, int* knowledgeId)
{
    // The name is matched as a whole together with its closing dash, so dashes inside it do no
    // harm. For the name "Part-2-a", the output "vlo_writeresult-Part-2-a-0-12" leaves "0-12" to
    // split into minutes 0 and id 12. The first match in the output is the one used.
    const QString prefix = QStringLiteral("vlo_writeresult-") + name + QLatin1Char('-');
    const int at = output.indexOf(prefix);
    if (at < 0)
        return false;
    const QStringList numbers = output.mid(at + prefix.size()).split(QLatin1Char('-'));
    if (numbers.size() < 2)
        return false;
    bool minutesOk = false;
    bool idOk = false;
    *minutes = numbers.at(0).toInt(&minutesOk);
    QString id = numbers.at(1);
    // Replies follow one another without a separator, so the id may have the next reply glued to
    // it: "12vlo_scm" is cut to "12" before the conversion.
    id.truncate(id.indexOf(QStringLiteral("vlo_")) >= 0 ? id.indexOf(QStringLiteral("vlo_")) : id.size());
    *knowledgeId = id.toInt(&idOk);
    return minutesOk && idOk;
}

// Joins the nonzero bytes of one pen's answer slot. Zero bytes are skipped wherever they stand, so
// this does not show where in the slot an answer lies; votes() compares the raw bytes for that.
QString answers(const vote_multi& block, int node)
{
    QString text;
    for (uint8_t byte : block.answers[node]) {
        if (byte)
            text += QChar(byte);
    }
    return text;
}

// Lines that make pen `node` write `strokes` strokes on page `page` of `pages`.
QString penLines(int node, int page, int pages, int strokes)
{
    // Nodes count from 0 while pages count from 1. The start point encodes page, stroke and pen:
    // page 1, stroke 0 of node 3 starts at x = 2000 + 3000 = 5000 and y = 1000 + 600 = 1600.
    // writeRound() relies on these numbers.
    QString lines = QStringLiteral("page %1 %2 %3\n").arg(node).arg(page).arg(pages);
    for (int s = 0; s < strokes; ++s) {
        // Strokes on a page start 400 apart and are 300 wide, so they do not overlap.
        const int x = 2000 + page * 3000 + s * 400;
        const int y = 1000 + node * 200;
        lines += QStringLiteral("stroke %1 %2,%3 %4,%5 %6,%7\n")
                     .arg(node)
                     .arg(x)
                     .arg(y)
                     .arg(x + 150)
                     .arg(y + 120)
                     .arg(x + 300)
                     .arg(y + 260);
    }
    return lines;
}

// Driver lines for a round written as words: "p<current>/<count>" is a page report of pen 1,
// "s<tag>" a stroke of pen 1 that starts at x = 1000 + 1000 * tag.
QString roundLines(const QString& words)
{
    QString lines;
    // For example, "p1/2 s1" becomes "page 0 1 2" and "stroke 0 2000,2000 2150,2120 2300,2260".
    // The strokes carry no page of their own; they belong to the page reported last, so the order
    // of the words matters.
    for (const QString& word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (word.startsWith(QLatin1Char('p'))) {
            const QStringList page = word.mid(1).split(QLatin1Char('/'));
            lines += QStringLiteral("page 0 %1 %2\n").arg(page.at(0), page.at(1));
        } else {
            // strokeTags() reverses this formula, so the two have to change together.
            const int x = 1000 + 1000 * word.mid(1).toInt();
            lines += QStringLiteral("stroke 0 %1,2000 %2,2120 %3,2260\n").arg(x).arg(x + 150).arg(x + 300);
        }
    }
    return lines;
}

// The tags of the strokes in a handwriting file, in file order; {-1} when it is absent or
// unreadable.
QList<int> strokeTags(const QString& path)
{
    // The expected lists hold positive tags, so the {-1} returned for an unreadable file never
    // equals one of them. That lets a polling comparison go on until the file is there.
    bool ok = false;
    const QJsonArray strokes = handwritingStrokes(path, &ok);
    if (!ok)
        return {-1};
    QList<int> tags;
    // The first point is enough to identify a stroke: x = 3000 gives (3000 - 1000) / 1000 = 2.
    for (const QJsonValue& stroke : strokes)
        tags << (stroke.toArray().at(0).toObject().value("x").toInt() - 1000) / 1000;
    return tags;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration, with initTestCase() first and
// cleanupTestCase() last, and calls a test once for each row of its _data() function. The order of
// rows matters where the shared child remembers something from an earlier one.
class TestChildProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void launchToken_data();
    void launchToken();
    void commands_data();
    void commands();
    void subjectsAndNames_data();
    void subjectsAndNames();
    void deviceInfoAndRemoval();
    void writeRound();
    void writeRoundNeverStarted();
    void writeRoundWithoutStorage();
    void pageCountsAcrossRounds_data();
    void pageCountsAcrossRounds();
    void votes();
    void voteBlockOfKilledChild();
    void closingWhileAnswersStream();
    void closedStdinAndStdout();

private:
    // Writes the command, then a device configuration as a barrier, and returns the driver calls
    // and the replies the command caused.
    void runCommand(ChildHarness& child, const QString& text, QStringList* calls, QString* replies);
    // Reports failure through its result, because a QVERIFY inside a helper would return from the
    // helper alone. Callers wrap the call in QVERIFY to end the test.
    bool startWithGateway(ChildHarness& child);

    // Used by commands() and subjectsAndNames(). Whatever a command changes in this child, such as
    // the current subject, is still in force for the rows that follow.
    std::unique_ptr<ChildHarness> m_shared;
    // Counted up for each barrier, so that a wait cannot be satisfied by the call of an earlier
    // barrier.
    int m_barrier = 0;
};

void TestChildProgram::initTestCase()
{
    m_shared.reset(new ChildHarness);
    QVERIFY(m_shared->start());
    // Start-up makes driver calls of its own. Waiting for this one keeps it from arriving after
    // the first runCommand() has taken its count and being taken for a result of that command.
    QVERIFY(m_shared->waitForCall(QStringLiteral("getDeviceCount")));
}

void TestChildProgram::cleanupTestCase()
{
    m_shared->terminate();
    VLO_VERIFY_ENDS(m_shared->process());
}

bool TestChildProgram::startWithGateway(ChildHarness& child)
{
    if (!child.start())
        return false;
    // After the start-up's own look for a receiver, which would otherwise open it too.
    child.script(QStringLiteral("wait getDeviceCount\nplug 0x6001"));
    return child.waitForCall(QStringLiteral("open"));
}

void TestChildProgram::runCommand(ChildHarness& child, const QString& text, QStringList* calls,
                                  QString* replies)
{
    // Both positions are taken before anything is sent, so what lies beyond them belongs to this
    // command and its barrier.
    const int callsBefore = child.calls().size();
    const int outputBefore = child.output().size();
    const QString barrier = QStringLiteral("setConfig 9 9 %1").arg(++m_barrier);
    child.command(text);
    // Commands are handled in the order they are written, so once the barrier's driver call is
    // seen, the command before it has been dealt with. This also allows a row to prove that a
    // command causes no call, without waiting for a timeout.
    child.command(QStringLiteral("vlo_devcfg-9-9-%1").arg(m_barrier));
    QVERIFY2(child.waitForCall(barrier), qPrintable(text));
    calls->clear();
    // Recorded calls are pairs of time and text; the barrier's own call is left out so that the
    // list can be compared as it is.
    for (const auto& call : child.calls().mid(callsBefore)) {
        if (call.second != barrier)
            *calls << call.second;
    }
    *replies = child.output().mid(outputBefore);
}

void TestChildProgram::launchToken_data()
{
    // An empty "setting" means that no LaunchToken setting is written, and the child then goes by
    // its built-in token. The refused rows show that the comparison is exact, including letter
    // case and trailing spaces.
    const QString token = ChildHarness::launchToken();
    const QString own = QStringLiteral("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("runs");

    QTest::newRow("no argument") << QString() << QStringList{} << false;
    QTest::newRow("trailing space") << QString() << QStringList{token + " "} << false;
    QTest::newRow("lower case") << QString() << QStringList{token.toLower()} << false;
    QTest::newRow("another token") << QString() << QStringList{own} << false;
    QTest::newRow("shipped token") << QString() << QStringList{token} << true;
    // Qt never sees the further arguments: "-platform xcb" would fail without a display.
    QTest::newRow("further arguments ignored")
        << QString() << QStringList{token, "-platform", "xcb", "x"} << true;
    // The setting takes the place of the built-in token rather than being accepted next to it,
    // which is why the built-in one is refused here.
    QTest::newRow("setting replaces the shipped token") << own << QStringList{token} << false;
    QTest::newRow("setting's token") << own << QStringList{own} << true;
}

void TestChildProgram::launchToken()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, arguments);
    QFETCH(bool, runs);

    ChildHarness child;
    if (!setting.isEmpty())
        child.writeSetting(QStringLiteral("LaunchToken"), setting);
    // Starting the process has to succeed for refused tokens as well; the refusal shows in the
    // process ending by itself.
    QVERIFY(child.start(arguments));
    // A child that accepted its token keeps running and has to be told to stop, while a refused
    // one must reach the check below without any request.
    if (runs) {
        QVERIFY(child.waitForCall(QStringLiteral("init 9")));
        child.terminate();
    }
    VLO_VERIFY_ENDS(child.process());
    // Counted after the process has ended, so an "init 9" call cannot still be on its way when a
    // refused row expects none.
    QCOMPARE(child.callCount(QStringLiteral("init 9")) > 0, runs);
}

void TestChildProgram::commands_data()
{
    // "calls" lists the complete driver calls in order and "replies" the complete output up to the
    // barrier. An empty value therefore claims that the command caused nothing of that kind.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("replies");

    QTest::newRow("write mode") << "vlo_sgwwm" << QStringList{"send 4"} << "";
    QTest::newRow("write mode in upper case") << "VLO_SGWWM" << QStringList{} << "";
    QTest::newRow("vote mode") << "vlo_sgvm" << QStringList{"voteMulit 1"} << "";
    QTest::newRow("device number") << "vlo_devcfg-1-2-3" << QStringList{"setConfig 1 2 3"} << "";
    // The command needs exactly three parts, and another number of parts drops it whole. A part
    // that is not a number does not drop it but counts as 0, as the row with "a-2-3" shows.
    QTest::newRow("device number, too few parts") << "vlo_devcfg-1-2" << QStringList{} << "";
    QTest::newRow("device number, too many parts") << "vlo_devcfg-1-2-3-4" << QStringList{} << "";
    QTest::newRow("device number, not a number")
        << "vlo_devcfg-a-2-3" << QStringList{"setConfig 0 2 3"} << "";
    // Commands carry no terminator, so two of them in one write have to be parted where the next
    // "vlo_" begins.
    QTest::newRow("two in one write")
        << "vlo_sgwwmvlo_devcfg-4-5-6" << QStringList{"send 4", "setConfig 4 5 6"} << "";
    QTest::newRow("ask for the vote") << "vlo_cvwpt" << QStringList{"send 2"} << "";
    QTest::newRow("write goes on, choice 1") << "vlo_writerename-1-Lesson" << QStringList{} << "";
    // Dropping the round still ends it on the device with "send 5" and is answered with "vlo_scm",
    // but no "vlo_writeresult" follows, as nothing is stored.
    QTest::newRow("write dropped, choice 2")
        << "vlo_writerename-2-Lesson" << QStringList{"send 5"} << "vlo_scm";
    QTest::newRow("write end without a name") << "vlo_writerename-0" << QStringList{} << "";
    QTest::newRow("vote titled") << "vlo_voterename-0-20240501101112" << QStringList{"send 3"} << "vlo_scm";
    QTest::newRow("vote flagged") << "vlo_voterename-2-20240501101112" << QStringList{"send 3"} << "vlo_scm";
    QTest::newRow("vote goes on, choice 5") << "vlo_voterename-5-x" << QStringList{} << "";
    QTest::newRow("class alone asks for the window only") << "vlo_cilf-7" << QStringList{} << "";
    QTest::newRow("bare close-preview word") << "vlo_ecpvm" << QStringList{} << "";
    QTest::newRow("page pictures of a folder with a dash")
        << "vlo_convertfile-/tmp/no-such-folder" << QStringList{} << "";
    QTest::newRow("clear all canvases") << "vlo_deletetip-1" << QStringList{} << "";
    QTest::newRow("student list") << "vlo_stulist-1" << QStringList{} << "";
    QTest::newRow("unknown word") << "vlo_hello-1" << QStringList{} << "";
    // The name "Unit-1" contains a dash and touches the next command, so the middle command must
    // end at "vlo_sgvm" and not at a dash. The calls have to keep the order of the commands.
    QTest::newRow("three in one write") << "vlo_cvwptvlo_writerename-2-Unit-1vlo_sgvm"
                                        << QStringList{"send 2", "send 5", "voteMulit 1"} << "vlo_scm";
}

void TestChildProgram::commands()
{
    QFETCH(QString, text);
    QFETCH(QStringList, calls);
    QFETCH(QString, replies);

    QStringList madeCalls;
    QString madeReplies;
    // The lists are compared as a whole, so an additional call or reply fails a row just as a
    // missing one does.
    runCommand(*m_shared, text, &madeCalls, &madeReplies);
    QCOMPARE(madeCalls, calls);
    QCOMPARE(madeReplies, replies);
}

void TestChildProgram::subjectsAndNames_data()
{
    QTest::addColumn<QString>("classCommand");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<int>("classId");

    QTest::newRow("temporary class") << "vlo_cilf-0-Math"
                                     << "Lesson"
                                     << "Math" << 0;
    // This word is accepted in capitals, unlike "VLO_SGWWM" in the command table, whose prefix is
    // in capitals too. The Chinese texts have to survive the command, the reply and the database
    // as UTF-8.
    QTest::newRow("class word in any case, Chinese texts")
        << QString::fromUtf8("vlo_CILF-2-数学") << QString::fromUtf8("第一课") << QString::fromUtf8("数学")
        << 2;
    // The class id ends at the first dash after it and the rest is the subject, so "3-Unit-1"
    // means class 3 and subject "Unit-1". The lesson name keeps its dashes in the same way.
    QTest::newRow("dashes in subject and name") << "vlo_cilf-3-Unit-1"
                                                << "Part-2-a"
                                                << "Unit-1" << 3;
    // Depends on the row before it: the expected subject "Unit-1" and class 3 were set there, and
    // class 4 is not taken over without a subject. Run alone or moved, this row would fail.
    QTest::newRow("class command without subject keeps the last") << "vlo_cilf-4"
                                                                  << "Again"
                                                                  << "Unit-1" << 3;
}

void TestChildProgram::subjectsAndNames()
{
    QFETCH(QString, classCommand);
    QFETCH(QString, name);
    QFETCH(QString, subject);
    QFETCH(int, classId);

    ChildHarness& child = *m_shared;
    QStringList calls;
    QString replies;
    runCommand(child, classCommand, &calls, &replies);
    // runCommand() clears both results first, so what is checked below comes from this command and
    // not from the class command.
    runCommand(child, QStringLiteral("vlo_writerename-0-") + name, &calls, &replies);
    QCOMPARE(calls, QStringList{"send 5"});
    QVERIFY2(replies.startsWith(QStringLiteral("vlo_scmvlo_writeresult-")), qPrintable(replies));
    int minutes = -1;
    int knowledgeId = 0;
    QVERIFY(parseWriteResult(replies, name, &minutes, &knowledgeId));
    // Checks the stored row against the reply. The minutes are taken from the reply because the
    // shared child's round may have been started by an earlier test, so no fixed number can be
    // expected.
    QCOMPARE(knowledgeRecord(child.appDir(), knowledgeId),
             (QStringList{name, QString::number(minutes), subject, QString::number(classId)}));
}

void TestChildProgram::deviceInfoAndRemoval()
{
    ChildHarness child;
    QVERIFY(startWithGateway(child));

    // The first report after an opening is written, later ones are not.
    child.script(QStringLiteral("devinfo 0.0.0.0 1 2 3\ndevinfo 1.2.3.4 7 8 9\n"
                                "plug 0x6001\ndevinfo 0.0.0.0 4 4 4\ndevnum 0 5 6 7\n"));
    // The "devnum" line comes last and is answered each time, so its reply shows that the reports
    // before it were handled. The exact output then proves that the second plug neither opened the
    // device again nor allowed another first report.
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-5-6-7")));
    QCOMPARE(child.output(), QStringLiteral("vlo_devinfo-1-2-3vlo_devinfo-5-6-7"));
    QCOMPARE(child.callCount(QStringLiteral("open")), 1);

    // The "online" line sits between two events that are answered and causes no output itself,
    // which is why the two replies must follow each other directly.
    child.script(QStringLiteral("gateway 3\nonline 0 1 2\nunplug\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_deviceout")));
    QVERIFY(child.output().endsWith(QStringLiteral("vlo_gatewaystatus-3vlo_deviceout")));

    // A dongle, opened as the type the driver offers it, reports the long form once.
    child.script(
        QStringLiteral("plug 0x5001 6\ndevinfo 1.2.3.4 1 2 3\ndevinfo 1.2.3.4 1 2 3\ndevnum 0 0 0 0\n"
                       "unplug\n"));
    // Waits for the second "vlo_deviceout", since the one from the gateway's removal is already in
    // the output.
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_deviceout"), 2));
    // The long form is the three numbers followed by the four parts of 1.2.3.4. It appears once
    // although the report came twice, and the removal before it is what made a new first report
    // possible.
    QVERIFY(
        child.output().endsWith(QStringLiteral("vlo_devinfo-1-2-3-1-2-3-4vlo_devinfo-0-0-0vlo_deviceout")));
    QCOMPARE(child.callCount(QStringLiteral("send 9")), 1);
}

void TestChildProgram::writeRound()
{
    ChildHarness child;
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    child.command(QStringLiteral("vlo_sgwwm"));
    QVERIFY(child.waitForCall(QStringLiteral("send 4")));
    QElapsedTimer round;
    round.start();

    // Pens 1 to 58 write: every third on three pages, the others on two; 59 and 60 stay silent.
    QString lines;
    for (int node = 0; node < 58; ++node) {
        // writeRound() later derives the expected counts from this rule, with device - 1 as the
        // node. Page 2 gets two strokes and the other pages one, so a pen has pages + 1 strokes: 1
        // + 2 + 1 = 4 on three pages, 1 + 2 = 3 on two.
        const int pages = node % 3 == 0 ? 3 : 2;
        for (int page = 1; page <= pages; ++page)
            lines += penLines(node, page, pages, page == 2 ? 2 : 1);
    }
    child.script(lines + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));
    // Keeps the round open for at least 1100 ms, for which the reply must say 1 minute. The clock
    // was started after "send 4" was seen, so the child's round is no shorter; with 300 ms gone,
    // 800 are waited, and after a slow script none.
    QTest::qWait(qMax<int>(0, 1100 - int(round.elapsed())));

    child.command(QStringLiteral("vlo_writerename-0-Lesson"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-")));
    QCOMPARE(child.callCount(QStringLiteral("send 5")), 1);
    // The files are read after the process has ended, so they are final, and the test also covers
    // that closing right after the result loses none of them.
    child.terminate();
    VLO_VERIFY_ENDS(child.process());

    const QString output = child.output();
    // Comparing from the very start of the output shows that the strokes caused no replies and
    // that "vlo_scm" comes directly before the result.
    QVERIFY2(output.startsWith(QStringLiteral("vlo_devinfo-1-1-1vlo_scmvlo_writeresult-Lesson-1-")),
             qPrintable(output));
    int minutes = 0;
    int knowledgeId = 0;
    QVERIFY(parseWriteResult(output, QStringLiteral("Lesson"), &minutes, &knowledgeId));
    QCOMPARE(knowledgeRecord(child.appDir(), knowledgeId), (QStringList{"Lesson", "1", "Math", "0"}));

    for (int device = 1; device <= 60; ++device) {
        const QString path = VloHandwritingPath::filePath(child.appDir(), knowledgeId, device);
        if (device > 58) {
            // A pen that wrote nothing must have no file at all, not an empty one.
            QVERIFY2(!QFile::exists(path), qPrintable(path));
            continue;
        }
        bool ok = false;
        const QJsonArray strokes = handwritingStrokes(path, &ok);
        QVERIFY2(ok, qPrintable(path));
        const int pages = (device - 1) % 3 == 0 ? 3 : 2;
        QCOMPARE(strokes.size(), pages + 1);
        // Page order: the first stroke starts where page 1's stroke began.
        const QJsonObject first = strokes.at(0).toArray().at(0).toObject();
        // From penLines(): 2000 + 1 * 3000 + 0 * 400 = 5000 for the first stroke of page 1. The y
        // value then tells whose stroke it is, for example 1600 for device 4.
        QCOMPARE(first.value("x").toInt(), 5000);
        QCOMPARE(first.value("y").toInt(), 1000 + (device - 1) * 200);
    }
    const QFileInfo oneFile(VloHandwritingPath::filePath(child.appDir(), knowledgeId, 1));
    // Counts the files that carry this id, which would reveal one written for a device number
    // outside the loop above.
    QCOMPARE(oneFile.dir().entryList({QStringLiteral("%1_*").arg(knowledgeId)}, QDir::Files).size(), 58);
}

void TestChildProgram::writeRoundNeverStarted()
{
    ChildHarness child;
    QVERIFY(child.start());
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    // Neither a receiver nor a "vlo_sgwwm" came before, yet the lesson is still recorded, with 0
    // minutes.
    child.command(QStringLiteral("vlo_writerename-0-Quick"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-")));
    int minutes = -1;
    int knowledgeId = 0;
    QVERIFY(parseWriteResult(child.output(), QStringLiteral("Quick"), &minutes, &knowledgeId));
    QCOMPARE(minutes, 0);
    QCOMPARE(knowledgeRecord(child.appDir(), knowledgeId), (QStringList{"Quick", "0", "Math", "0"}));
}

void TestChildProgram::writeRoundWithoutStorage()
{
    ChildHarness child;
    // Not a database: the subject cannot be found or made.
    QFile broken(child.appDir() + QStringLiteral("/studata.dat"));
    // Has to be in place before the child starts, so that it meets the unreadable file from its
    // first use of the database.
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write(QByteArray(4096, 'x'));
    broken.close();
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_sgwwm"));
    QVERIFY(child.waitForCall(QStringLiteral("send 4")));
    // Gives the round one stroke, so that there is something to store and the missing directory at
    // the end means more than an empty round.
    child.script(penLines(0, 1, 1, 1) + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));

    QStringList calls;
    QString replies;
    runCommand(child, QStringLiteral("vlo_writerename-0-Lesson"), &calls, &replies);
    // The round still ends normally for the device and the parent; the failed storage shows only
    // in the absent result reply.
    QCOMPARE(calls, QStringList{"send 5"});
    QCOMPARE(replies, QStringLiteral("vlo_scm"));
    QVERIFY(!child.output().contains(QStringLiteral("vlo_writeresult")));
    child.terminate();
    VLO_VERIFY_ENDS(child.process());
    // Checked after the process has ended, when no late write can create the directory any more.
    QVERIFY(!QFileInfo::exists(VloHandwritingPath::rootDir(child.appDir())));
}

void TestChildProgram::pageCountsAcrossRounds_data()
{
    // Each row gives the words for roundLines() for two rounds and the tags expected in each file.
    // No tag is used twice within a row, so a stroke carried over from one round to the other can
    // be recognised.
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QList<int>>("firstFile");
    QTest::addColumn<QList<int>>("secondFile");

    // Files list the strokes page by page.
    QTest::newRow("steady count") << "p1/2 s1 p2/2 s2"
                                  << "p1/2 s3 p2/2 s4" << QList<int>{1, 2} << QList<int>{3, 4};
    // Strokes 1 and 3 are on page 1 and stroke 2 is on page 3, hence 1, 3, 2. The lower count
    // reported before stroke 3 must not lose the stroke already held for page 3.
    QTest::newRow("count shrinks, grows again next round")
        << "p1/3 s1 p3/3 s2 p1/1 s3"
        << "p1/1 s4 p3/3 s5" << QList<int>{1, 3, 2} << QList<int>{4, 5};
    QTest::newRow("page above the count") << "p1/1 s1 p3/1 s2"
                                          << "p1/3 s3" << QList<int>{1, 2} << QList<int>{3};
    // Stroke 3 is on page 1, stroke 1 on page 2 and stroke 2 on page 10, so the file order is 3,
    // 1, 2 although page 1 was written last.
    QTest::newRow("count jumps to ten and drops") << "p2/10 s1 p10/10 s2 p1/2 s3"
                                                  << "p10/10 s4" << QList<int>{3, 1, 2} << QList<int>{4};
    QTest::newRow("page above ten") << "p1/1 s1 p12/11 s2"
                                    << "p1/10 s3" << QList<int>{1, 2} << QList<int>{3};
    // Page 0 is kept like another page and sorts before page 2, even with a reported count of 0.
    QTest::newRow("nothing known") << "p0/0 s1 p2/0 s2"
                                   << "p0/0 s3" << QList<int>{1, 2} << QList<int>{3};
}

// Each round's file holds every stroke of that round and nothing of another, whatever the
// pen's page reports did.
void TestChildProgram::pageCountsAcrossRounds()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QList<int>, firstFile);
    QFETCH(QList<int>, secondFile);

    ChildHarness child;
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    QList<int> knowledgeIds;
    for (const QString& round : {first, second}) {
        const int number = knowledgeIds.size() + 1;
        child.command(QStringLiteral("vlo_sgwwm"));
        // The harness keeps earlier calls, so the second round has to wait for the second "send
        // 4"; otherwise its strokes could arrive before the round has begun.
        QVERIFY(child.waitForCall(QStringLiteral("send 4"), number));
        // The round number is part of the marker, so the reply of round 1 cannot be mistaken for
        // that of round 2.
        child.script(roundLines(round) + QStringLiteral("devnum 0 1 1 %1\n").arg(number));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-%1").arg(number)));
        const QString name = QStringLiteral("Round%1").arg(number);
        child.command(QStringLiteral("vlo_writerename-0-") + name);
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-") + name));
        int minutes = 0;
        int knowledgeId = 0;
        QVERIFY(parseWriteResult(child.output(), name, &minutes, &knowledgeId));
        knowledgeIds << knowledgeId;
    }
    const QString firstPath = VloHandwritingPath::filePath(child.appDir(), knowledgeIds.at(0), 1);
    const QString secondPath = VloHandwritingPath::filePath(child.appDir(), knowledgeIds.at(1), 1);
    // The child is still running and a file may appear after its result reply, so the comparison
    // is repeated until the time is up. The first file is checked after the second round as well,
    // which shows that the later round left it unchanged.
    VLO_TRY_COMPARE_WITH_TIMEOUT(strokeTags(firstPath), firstFile, ChildHarness::kWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(strokeTags(secondPath), secondFile, ChildHarness::kWaitMs);
}

void TestChildProgram::votes()
{
    ChildHarness child;
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_sgvm"));
    QVERIFY(child.waitForCall(QStringLiteral("voteMulit 1")));

    // The receiver is asked 50 ms after the request, then reports one exit vote.
    const QDateTime asked = QDateTime::currentDateTime();
    // The time was taken before this write, so the measured gap includes the way to the child and
    // cannot come out shorter than the child's own delay.
    child.command(QStringLiteral("vlo_cvwpt"));
    // The vote is held back until the driver has seen "send 2", because the script and the command
    // travel separately.
    child.script(QStringLiteral("wait send=2\nexitvote 0=A 5=C 59=D\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult")));
    for (const auto& call : child.calls()) {
        if (call.second == QLatin1String("send 2"))
            QVERIFY2(asked.msecsTo(call.first) >= 50, qPrintable(QString::number(asked.msecsTo(call.first))));
    }
    vote_multi block;
    QVERIFY(ChildHarness::readVoteBlock(block));
    // Before any rename command the block has an empty title and a flag of 0.
    QCOMPARE(block.title[0], '\0');
    QCOMPARE(int(block.flag), 0);
    for (int node = 0; node < 60; ++node) {
        const QString expected = node == 0 ? "A" : node == 5 ? "C" : node == 59 ? "D" : "";
        QCOMPARE(answers(block, node), expected);
    }

    // 63 multiple-choice packets are not the end of a vote; the 64th is.
    QString packets;
    for (int i = 0; i < 63; ++i)
        packets += QStringLiteral("multivote 1 AB\n");
    // Once this marker is answered all 63 packets have been handled, so the unchanged count of one
    // result is a finding and not just a matter of timing.
    child.script(packets + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));
    QCOMPARE(child.outputCount(QStringLiteral("vlo_voteresult")), 1);
    child.script(QStringLiteral("multivote 7 BCF"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult"), 2));
    QVERIFY(ChildHarness::readVoteBlock(block));
    // The exit vote's answer is still there, as the packets add to the block without clearing
    // other pens.
    QCOMPARE(answers(block, 0), QStringLiteral("A"));
    QCOMPARE(answers(block, 1), QStringLiteral("AB"));
    QCOMPARE(answers(block, 7), QStringLiteral("BCF"));
    // answers() skips zero bytes, so the raw slot is compared to see that the letters stand at its
    // start and the next three bytes are zero. The explicit length keeps QByteArray from stopping
    // at the first zero.
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(block.answers[7]), 6), QByteArray("BCF\0\0\0", 6));

    // A reader still attached keeps its block: nothing is published or announced meanwhile.
    {
        // Detaches at the end of this scope, and only then can the vote after it be published.
        QSharedMemory reader(QString::fromLatin1(VloInteractionKeys::kVoteBlockKey));
        QVERIFY(reader.attach(QSharedMemory::ReadOnly));
        child.script(QStringLiteral("exitvote 2=B\ndevnum 0 2 2 2\n"));
        QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-2-2-2")));
        QCOMPARE(child.outputCount(QStringLiteral("vlo_voteresult")), 2);
        QCOMPARE(answers(*static_cast<const vote_multi*>(reader.constData()), 7), QStringLiteral("BCF"));
    }
    child.script(QStringLiteral("exitvote 3=C"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult"), 3));
    QVERIFY(ChildHarness::readVoteBlock(block));
    QCOMPARE(answers(block, 3), QStringLiteral("C"));

    // Ending the vote titles the next block; dropping it flags the block.
    child.command(QStringLiteral("vlo_voterename-0-20240501101112"));
    // The rename must have been handled before the next vote is scripted, or the block could go
    // out with the old title.
    QVERIFY(child.waitForCall(QStringLiteral("send 3")));
    child.script(QStringLiteral("exitvote 4=D"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult"), 4));
    QVERIFY(ChildHarness::readVoteBlock(block));
    QCOMPARE(QByteArray(block.title), QByteArray("20240501101112"));
    QCOMPARE(int(block.flag), 0);
    child.command(QStringLiteral("vlo_voterename-2-20240501101113"));
    // The first "send 3" came from the titled vote above, so the second one is awaited.
    QVERIFY(child.waitForCall(QStringLiteral("send 3"), 2));
    child.script(QStringLiteral("exitvote 4=D"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_voteresult"), 5));
    QVERIFY(ChildHarness::readVoteBlock(block));
    QCOMPARE(int(block.flag), 1);
    // One "vlo_scm" for each of the two rename commands; the votes themselves are announced by
    // "vlo_voteresult" alone.
    QCOMPARE(child.outputCount(QStringLiteral("vlo_scm")), 2);
}

void TestChildProgram::voteBlockOfKilledChild()
{
    {
        ChildHarness first;
        QVERIFY(startWithGateway(first));
        first.script(QStringLiteral("exitvote 0=A"));
        QVERIFY(first.waitForOutput(QStringLiteral("vlo_voteresult")));
        // A killed process gets no chance to detach or clean up, unlike one ended by terminate().
        first.process().killOnPurpose();
    }
    // The killed child's segment is still there, attached by nobody.
    ChildHarness second;
    QVERIFY(startWithGateway(second));
    second.script(QStringLiteral("exitvote 1=B"));
    QVERIFY(second.waitForOutput(QStringLiteral("vlo_voteresult")));
    vote_multi block;
    QVERIFY(ChildHarness::readVoteBlock(block));
    // The second child has to start with an empty block: the "A" of the killed one must not show
    // through next to its own "B".
    QCOMPARE(answers(block, 0), QString());
    QCOMPARE(answers(block, 1), QStringLiteral("B"));
}

void TestChildProgram::closingWhileAnswersStream()
{
    ChildHarness child;
    QVERIFY(startWithGateway(child));
    child.command(QStringLiteral("vlo_cilf-0-Math"));
    child.command(QStringLiteral("vlo_sgwwm"));
    // Holds the strokes back until the write round has begun, as the command above comes through
    // the other channel.
    QString lines = QStringLiteral("wait send=4\n");
    for (int node = 0; node < 60; ++node)
        lines += penLines(node, 1, 1, 1);
    child.script(lines + QStringLiteral("devnum 0 1 1 1\n"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_devinfo-1-1-1")));

    // Single-choice answers, each waiting for the GUI thread: a second and more of them close
    // together, then a sparser tail that outlasts what the close below may take within its
    // waits' bounds, so that only a close that waits for the stream can see it end.
    constexpr int kPerBatch = 15;
    // At 5 ms each, 300 batches give at least 1.5 seconds of dense stream with 300 * 15 = 4500
    // answers.
    constexpr int kDenseBatches = 300;
    constexpr int kTailPauseMs = 250;
    // Makes the tail about as long as two child waits plus the slack. The division rounds down, so
    // it falls short by less than one pause of 250 ms. Longer waits lengthen the tail by
    // themselves.
    constexpr int kTailBatches = (2 * VloWait::kChildWaitMs + VloWait::kSlackMs) / kTailPauseMs;
    constexpr int kBatches = kDenseBatches + kTailBatches;
    QString stream;
    for (int batch = 0; batch < kBatches; ++batch) {
        for (int i = 0; i < kPerBatch; ++i)
            stream += QStringLiteral("answer %1 A\n").arg(i);
        stream += QStringLiteral("sleep %1\n").arg(batch < kDenseBatches ? 5 : kTailPauseMs);
    }
    child.script(stream);
    // The fiftieth "send 3" shows that the stream is in full flow when the round is ended.
    QVERIFY(child.waitForCall(QStringLiteral("send 3"), 50));
    child.command(QStringLiteral("vlo_writerename-0-Closing"));
    QVERIFY(child.waitForOutput(QStringLiteral("vlo_writeresult-")));

    // The close does not wait for the rest of the stream: the count of answers below shows it.
    child.terminate();
    VLO_VERIFY_ENDS(child.process());
    // An answer leads to one "send 3", so a stream played to its end would reach kBatches *
    // kPerBatch calls. Fewer mean that the child ended while answers were still coming.
    QVERIFY2(child.callCount(QStringLiteral("send 3")) < kBatches * kPerBatch,
             "answers had stopped streaming");

    int minutes = 0;
    int knowledgeId = 0;
    QVERIFY(parseWriteResult(child.output(), QStringLiteral("Closing"), &minutes, &knowledgeId));
    // Each of the 60 pens wrote one stroke, and all of them must be on disk although the child was
    // closed in the middle of the stream.
    for (int device = 1; device <= 60; ++device) {
        bool ok = false;
        QCOMPARE(
            handwritingStrokes(VloHandwritingPath::filePath(child.appDir(), knowledgeId, device), &ok).size(),
            1);
        QVERIFY(ok);
    }
}

void TestChildProgram::closedStdinAndStdout()
{
    ChildHarness child;
    QVERIFY(startWithGateway(child));

    // Replies to a parent that stopped reading fail; the program goes on.
    child.process().closeReadChannel(QProcess::StandardOutput);
    // Both events would be answered on the closed channel, so they exercise the failing write.
    child.script(QStringLiteral("devnum 0 1 2 3\ngateway 3\n"));
    child.command(QStringLiteral("vlo_sgwwm"));
    // With no output left to read, driver calls are the remaining sign that commands are still
    // carried out.
    QVERIFY(child.waitForCall(QStringLiteral("send 4")));
    child.command(QStringLiteral("vlo_writerename-2-x"));
    QVERIFY(child.waitForCall(QStringLiteral("send 5")));

    // End of input ends the reader only; device events are still handled.
    child.process().closeWriteChannel();
    child.script(QStringLiteral("unplug\nplug 0x6001\n"));
    // The first "open" came from startWithGateway(); a second one proves that the removal and the
    // new plug were both handled after the input had ended.
    QVERIFY(child.waitForCall(QStringLiteral("open"), 2));
    VLO_VERIFY_RUNNING(child.process());

    child.terminate();
    VLO_VERIFY_ENDS(child.process());
}

// Runs on a QCoreApplication, so the test itself needs no display. The include after it is
// required because a class with Q_OBJECT is defined in a source file rather than in a header.
QTEST_GUILESS_MAIN(TestChildProgram)
#include "tst_childprogram.moc"
