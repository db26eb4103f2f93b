/*
 * Tests the in-memory store for vote results and handwriting entries, and the signal that asks for
 * a vote refresh. saveVoteResultDataCache() sends a block to the titled list, to the single
 * current vote or to neither, and the two answer getters read back by pen or by student. The tests
 * reach the cache through the untyped pointers the interface hands out. Each one makes its own
 * TestAppFolder and counts on starting with empty caches.
 */
#include "TestAppFolder.h"
#include "VloRefreshVoteResult.h"
#include "VloSysData.h"

#include <QtTest>

#include <climits>
#include <cstring>

namespace {
vote_multi makeVote(const char* title, uint8_t flag = 0)
{
    // Zeroing the whole block ends the title after strncpy and gives the memcmp in
    // blocksAreSortedByTitleAndFlag() defined bytes to compare.
    vote_multi vote;
    std::memset(&vote, 0, sizeof vote);
    std::strncpy(vote.title, title, sizeof vote.title - 1);
    vote.flag = flag;
    return vote;
}

// Pens count from 1, so pen 5 writes slot 4; the caller must keep to 1 to 60. An answer that fills
// its slot gets no closing zero.
void setAnswer(vote_multi& vote, int pen, const char* answer)
{
    std::memcpy(vote.answers[pen - 1], answer, std::min<size_t>(std::strlen(answer), kVoteAnswerSize));
}

sStudentInfo student(int device, const char* name)
{
    return sStudentInfo{device, 1, name};
}

using Answers = std::list<std::string>;
using Pairs = std::list<std::pair<std::string, std::string>>;
} // namespace

class TestSysData : public QObject
{
    Q_OBJECT

    TestAppFolder* m_app = nullptr;
    VloSysData* data() { return VloSysData::instance(); }
    // The same address is read as SysDataCache here and as a list of HandWriteData in
    // handWritingEntriesKeepTheirOrder(), which works only while that list sits at the very start
    // of the cache object.
    SysDataCache* cache() { return static_cast<SysDataCache*>(data()->getHandWriteDataCache()); }

private slots:
    void init() { m_app = new TestAppFolder; }
    void cleanup()
    {
        delete m_app;
        m_app = nullptr;
    }

    void blocksAreSortedByTitleAndFlag_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<int>("titled");
        QTest::addColumn<bool>("becomesCurrent");
        QTest::newRow("untitled") << QByteArray() << 0 << false << 0 << true;
        QTest::newRow("titled") << QByteArray("Vote 1") << 0 << true << 1 << false;
        // Flag 1 keeps a block out of both places, titled or not, though it still reports data.
        QTest::newRow("report only, titled") << QByteArray("Vote 1") << 1 << true << 0 << false;
        QTest::newRow("report only, untitled") << QByteArray() << 1 << true << 0 << false;
        // Just the value 1 is special: flag 2 is handled like 0.
        QTest::newRow("other flag value, untitled") << QByteArray() << 2 << false << 0 << true;
    }
    void blocksAreSortedByTitleAndFlag()
    {
        QFETCH(QByteArray, title);
        QFETCH(int, flag);
        QFETCH(bool, hasData);
        QFETCH(int, titled);
        QFETCH(bool, becomesCurrent);
        vote_multi vote = makeVote(title.constData(), uint8_t(flag));
        setAnswer(vote, 3, "C");

        // Starts as the opposite of the expected value, so the test fails if the call leaves it
        // untouched.
        bool out = !hasData;
        data()->saveVoteResultDataCache(&vote, out);
        QCOMPARE(out, hasData);
        QCOMPARE(int(cache()->titledVotes.size()), titled);
        const vote_multi empty = makeVote("");
        const vote_multi& expected = becomesCurrent ? vote : empty;
        QVERIFY(std::memcmp(data()->getVoteResultDataCache(), &expected, sizeof(vote_multi)) == 0);
    }

    void nullBlockChangesNothing()
    {
        // Both presets are tried, since one alone could match a value the call had written.
        for (bool preset : {false, true}) {
            bool out = preset;
            data()->saveVoteResultDataCache(nullptr, out);
            QCOMPARE(out, preset);
        }
        QVERIFY(cache()->titledVotes.empty());
    }

    void currentVoteIsACopyOfTheLastUntitledOne()
    {
        vote_multi first = makeVote(""), second = makeVote("");
        setAnswer(first, 1, "A");
        setAnswer(second, 1, "B");
        bool out = true;
        // Fetched before any vote is saved: the address must stay the same while later votes
        // overwrite the contents, so a caller may keep it.
        void* current = data()->getVoteResultDataCache();
        QVERIFY(current);
        data()->saveVoteResultDataCache(&first, out);
        data()->saveVoteResultDataCache(&second, out);
        QVERIFY(!out);
        // The caller's block may go away once handed over.
        std::memset(&second, 0xff, sizeof second);
        QCOMPARE(data()->getVoteResultDataCache(), current);
        QCOMPARE(VloSysData::answerText(*static_cast<vote_multi*>(current), 1), std::string("B"));
    }

    void titledAnswersOfOnePen_data()
    {
        QTest::addColumn<int>("pen");
        QTest::addColumn<QStringList>("answers");
        QTest::newRow("pen 5, three votes in order") << 5 << QStringList{"A", "BC", "ABCDEF"};
        // Each titled vote adds one entry, an empty one where the pen gave no answer, so positions
        // match the votes.
        QTest::newRow("first pen") << 1 << QStringList{"D", "", ""};
        QTest::newRow("pen 6") << 6 << QStringList{"", "", "GH"};
        QTest::newRow("last pen, slot ends the block") << 60 << QStringList{"", "", "FEDCBA"};
        // Pens outside 1 to 60 add nothing at all, not even empty entries.
        QTest::newRow("pen 0") << 0 << QStringList();
        QTest::newRow("pen 61") << 61 << QStringList();
        QTest::newRow("negative pen") << -1 << QStringList();
        QTest::newRow("largest int") << INT_MAX << QStringList();
        // Taking 1 from INT_MIN overflows, so the range has to be checked before the slot is
        // worked out.
        QTest::newRow("smallest int") << INT_MIN << QStringList();
    }
    void titledAnswersOfOnePen()
    {
        QFETCH(int, pen);
        QFETCH(QStringList, answers);
        vote_multi votes[3] = {makeVote("one"), makeVote("two"), makeVote("three")};
        setAnswer(votes[0], 5, "A");
        setAnswer(votes[1], 5, "BC");
        setAnswer(votes[2], 5, "ABCDEF");
        // Reading pen 5 past its slot would give ABCDEFGH.
        setAnswer(votes[2], 6, "GH"); // right behind pen 5's full slot
        setAnswer(votes[0], 1, "D");
        setAnswer(votes[2], 60, "FEDCBA");
        bool out = false;
        for (vote_multi& vote : votes)
            data()->saveVoteResultDataCache(&vote, out);
        // An untitled vote in between is not one of the titled ones.
        vote_multi untitled = makeVote("");
        setAnswer(untitled, 5, "Z");
        data()->saveVoteResultDataCache(&untitled, out);

        // The getter appends, so an entry already in the list must survive in front.
        Answers got{"before"};
        data()->getVoteResultDataCache(pen, got);
        QStringList gotList;
        for (const std::string& answer : got)
            gotList << QString::fromStdString(answer);
        QCOMPARE(gotList, QStringList{"before"} + answers);
    }

    void currentAnswersOfTheCurrentStudents()
    {
        // Device numbers a roster might hold but no pen slot has: they answer nothing.
        std::set<sStudentInfo> students{student(7, "G"), student(2, "B"), student(0, "zero"),
                                        student(61, "high"), student(-1, "minus")};
        VloClass::instance()->initTempClassInfo(students);
        VloClass::instance()->setCurrentStuInfo(0);
        vote_multi vote = makeVote("");
        setAnswer(vote, 2, "AB");
        // No student holds device 1, so this X must not turn up in the result.
        setAnswer(vote, 1, "X");
        bool out = true;
        data()->saveVoteResultDataCache(&vote, out);

        Pairs got;
        data()->getVoteResultDataCache(got);
        // Students without a valid slot stay in the list with an empty answer. Device -1 comes
        // last, after 61, so the set does not order the numbers as signed values.
        const Pairs expected{{"zero", ""}, {"B", "AB"}, {"G", ""}, {"high", ""}, {"minus", ""}};
        QCOMPARE(got, expected);
    }

    void handWritingEntriesKeepTheirOrder()
    {
        data()->saveHandWriteDataCache(QStringLiteral("记录一"), QStringLiteral("3"), 17);
        // 4000000000 is above 2147483647, so the id must be kept as an unsigned 32-bit value or
        // wider.
        data()->saveHandWriteDataCache(QStringLiteral("second"), QStringLiteral("12"), 4000000000u);
        // The page bridge reads the list through the cache object's address.
        const auto* list = static_cast<std::list<HandWriteData>*>(data()->getHandWriteDataCache());
        QCOMPARE(int(list->size()), 2);
        // These are the UTF-8 bytes of the name saved above.
        QCOMPARE(list->front().name, std::string("\xe8\xae\xb0\xe5\xbd\x95\xe4\xb8\x80"));
        QCOMPARE(list->front().minutes, std::string("3"));
        QCOMPARE(list->front().knowledgeId, 17u);
        QCOMPARE(list->back().name, std::string("second"));
        QCOMPARE(list->back().knowledgeId, 4000000000u);
    }

    void refreshRequestBecomesASignal()
    {
        QSignalSpy spy(VloRefreshVoteResult::instance(), &VloRefreshVoteResult::sigRefreshVoteResult);
        VloRefreshVoteResult::instance()->refreshVoteResult();
        // Counted without running an event loop, so the signal has to be emitted within the call
        // itself.
        QCOMPARE(spy.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSysData)
#include "tst_syshandle_sysdata.moc"
