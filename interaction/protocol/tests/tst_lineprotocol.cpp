/*
 * Checks the splitting, number reading and name cleaning of the line protocol, and the form of the
 * shared keys. Most tests are table-driven: a data function declares typed columns and adds named
 * rows, and the test of the same name fetches one row, calls the protocol function and compares
 * the whole result. The rows lean on edge cases such as joined messages, dashes inside free text,
 * empty arguments and broken surrogate pairs. The key checks and the number test have no table.
 */
#include "VloInteractionKeys.h"
#include "VloLineProtocol.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

// Qt Test runs each private slot as a test, except that a slot ending in "_data" supplies the rows
// for the slot it is named after. A renamed test therefore needs its data slot renamed with it.
class TestLineProtocol : public QObject
{
    Q_OBJECT

private slots:
    void splitMessages_data();
    void splitMessages();
    void splitParts_data();
    void splitParts();
    void textInMiddle_data();
    void textInMiddle();
    void numbers();
    void keysAreGuids();
    void cleanText_data();
    void cleanText();
};

void TestLineProtocol::splitMessages_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("events");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("one") << "vlo_scm" << true << QStringList{"vlo_scm"};
    QTest::newRow("two joined") << "vlo_scmvlo_writeresult-Lesson-3-12" << true
                                << QStringList{"vlo_scm", "vlo_writeresult-Lesson-3-12"};
    QTest::newRow("result words apart")
        << "vlo_writerenamevlo_voteresult" << true << QStringList{"vlo_writerename", "vlo_voteresult"};
    // The message keeps the case it arrived in, so code that looks at the keyword afterwards must
    // ignore case as well.
    QTest::newRow("case ignored") << "vlo_sgvmvlo_CILF-2-Math" << false
                                  << QStringList{"vlo_sgvm", "vlo_CILF-2-Math"};
    // A line feed is no separator; it stays at the end of the message it follows.
    QTest::newRow("line feed kept") << "vlo_ecpvm\nvlo_ocpvm\n"
                                    << false << QStringList{"vlo_ecpvm\n", "vlo_ocpvm\n"};
    QTest::newRow("garbage first") << "xx-vlo_cvwpt" << false << QStringList{"xx-", "vlo_cvwpt"};
    QTest::newRow("no keyword") << "hello" << false << QStringList{"hello"};
    // Empty text yields no message at all, whereas splitParts would return one empty part.
    QTest::newRow("empty") << "" << false << QStringList{};
    QTest::newRow("dash in subject") << "vlo_cilf-3-Unit-1vlo_sgwwm" << false
                                     << QStringList{"vlo_cilf-3-Unit-1", "vlo_sgwwm"};
    QTest::newRow("chinese") << QString::fromUtf8("vlo_writerename-0-第一课vlo_cvwpt") << false
                             << QStringList{QString::fromUtf8("vlo_writerename-0-第一课"), "vlo_cvwpt"};
}

// The column names and types fetched here must match those declared in the data function, or the
// fetch fails at run time.
void TestLineProtocol::splitMessages()
{
    QFETCH(QString, text);
    QFETCH(bool, events);
    QFETCH(QStringList, messages);
    const QStringList& words = events ? VloLineProtocol::eventWords() : VloLineProtocol::commandWords();
    QCOMPARE(VloLineProtocol::splitMessages(text, words), messages);
}

void TestLineProtocol::splitParts_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("maxParts");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("exact") << "vlo_devcfg-1-2-3" << 4 << QStringList{"vlo_devcfg", "1", "2", "3"};
    // Two cuts use up the limit of 3, so the dash in "Unit-1" is never looked at.
    QTest::newRow("rest keeps dashes") << "vlo_cilf-3-Unit-1" << 3 << QStringList{"vlo_cilf", "3", "Unit-1"};
    QTest::newRow("path") << "vlo_convertfile-/tmp/a-b/c-d.pdf" << 2
                          << QStringList{"vlo_convertfile", "/tmp/a-b/c-d.pdf"};
    QTest::newRow("fewer") << "vlo_cilf-0" << 3 << QStringList{"vlo_cilf", "0"};
    // A trailing dash gives an empty last part, which tells an empty subject from the missing one
    // in the row above.
    QTest::newRow("empty parts") << "vlo_cilf-0-" << 3 << QStringList{"vlo_cilf", "0", ""};
    QTest::newRow("bare") << "vlo_scm" << 2 << QStringList{"vlo_scm"};
    QTest::newRow("subject dash only") << "vlo_cilf-1--" << 3 << QStringList{"vlo_cilf", "1", "-"};
}

void TestLineProtocol::splitParts()
{
    QFETCH(QString, message);
    QFETCH(int, maxParts);
    QFETCH(QStringList, parts);
    QCOMPARE(VloLineProtocol::splitParts(message, maxParts), parts);
}

void TestLineProtocol::textInMiddle_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("parts");

    QTest::newRow("plain") << "vlo_writeresult-Lesson-3-12"
                           << QStringList{"vlo_writeresult", "Lesson", "3", "12"};
    QTest::newRow("dashed name") << "vlo_writeresult-Unit-1-a-3-12"
                                 << QStringList{"vlo_writeresult", "Unit-1-a", "3", "12"};
    // After "12" and "3" are taken from "-3-12" nothing is left, which counts as an empty title
    // and not as a malformed message.
    QTest::newRow("empty name") << "vlo_writeresult--3-12" << QStringList{"vlo_writeresult", "", "3", "12"};
    // The rest "3-12" gives up "12", then has no dash left for the second number, so the whole
    // result is empty.
    QTest::newRow("too short") << "vlo_writeresult-3-12" << QStringList{};
    QTest::newRow("bare") << "vlo_writeresult" << QStringList{};
}

void TestLineProtocol::textInMiddle()
{
    QFETCH(QString, message);
    QFETCH(QStringList, parts);
    // One leading part, the keyword, and two trailing numbers is the shape each row is written
    // for.
    QCOMPARE(VloLineProtocol::splitPartsTextInMiddle(message, 1, 2), parts);
}

// The flag is shared by all calls and its expected value changes between them, so a call that left
// it untouched would be noticed.
void TestLineProtocol::numbers()
{
    bool ok = true;
    QCOMPARE(VloLineProtocol::toInt("42", &ok), 42);
    QVERIFY(ok);
    QCOMPARE(VloLineProtocol::toInt("", &ok), 0);
    QVERIFY(!ok);
    QCOMPARE(VloLineProtocol::toInt("4x", &ok), 0);
    QVERIFY(!ok);
    QCOMPARE(VloLineProtocol::toInt("-7", &ok), -7);
    QVERIFY(ok);
}

void TestLineProtocol::keysAreGuids()
{
    // Only upper-case hexadecimal digits pass, and the anchors rule out anything around the GUID.
    const QRegularExpression guid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
    QVERIFY(guid.match(VloInteractionKeys::kLaunchTokenDefault).hasMatch());
    QVERIFY(guid.match(VloInteractionKeys::kVoteBlockKey).hasMatch());
    // One side is made a QString so that the texts are compared; two plain arrays would compare as
    // addresses.
    QVERIFY(QString(VloInteractionKeys::kLaunchTokenDefault) != VloInteractionKeys::kVoteBlockKey);
}

void TestLineProtocol::cleanText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleaned");

    QTest::newRow("plain") << "Lesson 1"
                           << "Lesson 1";
    QTest::newRow("dashes stay") << "Unit-1-a"
                                 << "Unit-1-a";
    QTest::newRow("argument markers stay") << "50%2 off %1"
                                           << "50%2 off %1";
    QTest::newRow("chinese") << QString::fromUtf8("第一课") << QString::fromUtf8("第一课");
    QTest::newRow("line ends") << "a\r\nb"
                               << "ab";
    // The explicit length of 5 is needed because fromUtf16 would otherwise stop at the NUL and
    // test only "a".
    QTest::newRow("nul and tab") << QString::fromUtf16(u"a\0b\tc", 5) << "abc";
    QTest::newRow("delete and C1") << QString::fromUtf16(u"a\u007fb\u0085c") << "abc";
    QTest::newRow("line separator") << QString::fromUtf16(u"a\u2028b\u2029c") << "abc";
    QTest::newRow("direction override") << QString::fromUtf16(u"\u202eabc") << "abc";
    QTest::newRow("event word alone") << "vlo_scm"
                                      << "";
    // The trailing "y" goes too, since the pattern runs on through letters, digits and
    // underscores.
    QTest::newRow("event word inside") << "xvlo_voteresulty"
                                       << "x";
    QTest::newRow("command word, upper case") << "MathVLO_SGVM"
                                              << "Math";
    // The word is in neither keyword list; the prefix alone decides. Both spaces around it remain.
    QTest::newRow("unknown word") << "a vlo_hello b"
                                  << "a  b";
    QTest::newRow("bare prefix") << "a-vlo_-b"
                                 << "a--b";
    QTest::newRow("word ends at a dash") << "vlo_writeresult-3"
                                         << "-3";
    // The prefix appears only after the line feed is dropped, so this row fails if words are
    // removed before control characters.
    QTest::newRow("joined once a control character goes") << "vl\no_scm"
                                                          << "";
    // The "A" and the second word are word characters, so a single match covers the whole text.
    QTest::newRow("two words") << "vlo_scmAvlo_cnsw"
                               << "";
    // Half of a surrogate pair is no character: it becomes U+FFFD, and the rest is cleaned.
    QTest::newRow("lone high surrogate")
        << QString::fromUtf16(u"a\xd83dvlo_scm b") << QString::fromUtf16(u"a\xfffd b");
    QTest::newRow("lone low surrogate at the end")
        << QString::fromUtf16(u"vlo_cnsw\xde00") << QString::fromUtf16(u"\xfffd");
    // Neither half finds its partner in this order, so each becomes its own U+FFFD.
    QTest::newRow("pair in the wrong order")
        << QString::fromUtf16(u"\xde00\xd83dx\nvlo_sgvm") << QString::fromUtf16(u"\xfffd\xfffdx");
    QTest::newRow("pair stays") << QString::fromUtf16(u"\xd83d\xde00vlo_scm")
                                << QString::fromUtf16(u"\xd83d\xde00");
    // The two units form U+E0001, a format character that is recognised only when the pair is read
    // as one code point. The literal is split because "b" is a hexadecimal digit and would extend
    // the escape before it.
    QTest::newRow("format character beyond the first plane") << QString::fromUtf16(u"a\xdb40\xdc01"
                                                                                   u"b")
                                                             << "ab";
}

void TestLineProtocol::cleanText()
{
    QFETCH(QString, text);
    QFETCH(QString, cleaned);
    const QString result = VloLineProtocol::cleanText(text);
    QCOMPARE(result, cleaned);
    // Holds for every row whatever its expected column says, so a wrongly written expectation
    // cannot let the prefix through.
    QVERIFY(!result.contains(QStringLiteral("vlo_"), Qt::CaseInsensitive));
}

// Runs without a GUI application, so no display is needed.
QTEST_GUILESS_MAIN(TestLineProtocol)
#include "tst_lineprotocol.moc"
