/*
 * Checks the node status store, which keeps the online flags, answers, vote title and
 * device-number list for 60 nodes. The tests write through its setters, the way the driver side
 * does, and read back through single lookups or through the packed vote_multi block. Most lookups
 * can be made by zero-based position or by device number, and the tests pin down how the two
 * relate before and after a class list is set. Store and roster are singletons, so init() clears
 * both before each test. Names and groups come from the roster, and the last test runs a writer
 * and a reader at the same time.
 */
#include "VloClassInfoData.h"
#include "VloDeviceNodeStatusDS.h"

#include <QtTest>

#include <atomic>
#include <cstring>
#include <thread>

class TestNodeStatus : public QObject
{
    Q_OBJECT

    VloDeviceNodeStatusDS* store() { return VloDeviceNodeStatusDS::instance(); }

    // Hands over all 60 bytes, so nodes not listed become offline. The values are zero-based
    // indexes from 0 to 59, each one less than the device number.
    static void setOnline(std::initializer_list<int> nodes)
    {
        uint8_t online[60] = {};
        for (int n : nodes)
            online[n] = 1;
        VloDeviceNodeStatusDS::instance()->setNodeDeviceStatus(online);
    }

private slots:
    void init()
    {
        Singleton<VloDeviceNodeStatusDS>::clear();
        Singleton<VloClassInfoData>::clear();
    }

    void freshStoreNamesDevicesOneToSixty()
    {
        // With true the argument is a position and is looked up in the list, which starts as 1 to
        // 60; with false it already is a device number and comes back as it is. Outside the list
        // the number is 0 and the index is -1.
        QCOMPARE(store()->nodeDeviceNum(0, true), 1);
        QCOMPARE(store()->nodeDeviceNum(59, true), 60);
        QCOMPARE(store()->nodeDeviceNum(60, true), 0);
        QCOMPARE(store()->nodeDeviceNum(-1, true), 0);
        QCOMPARE(store()->nodeDeviceNum(17, false), 17);
        QCOMPARE(store()->nodeDeviceIndex(60), 59);
        QCOMPARE(store()->nodeDeviceIndex(61), -1);
        vote_multi vote;
        // Filling the block with 0xFF first shows that the store writes every byte of it. The 621
        // bytes are 260 for the title, 1 for the flag and 60 rows of 6 answers.
        std::memset(&vote, 0xFF, sizeof vote);
        store()->getStuVoteResult(vote);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&vote), sizeof vote), QByteArray(621, '\0'));
    }

    void onlineByPositionAndByNumber()
    {
        setOnline({59});
        // Byte 59 belongs to device number 60, so both ways of asking must find it.
        QVERIFY(store()->nodeDeviceStatus(60, false));
        QVERIFY(store()->nodeDeviceStatus(59, true));
        QVERIFY(!store()->nodeDeviceStatus(0, false));
        QVERIFY(!store()->nodeDeviceStatus(61, false));
        QVERIFY(!store()->nodeDeviceStatus(-1, true));
        // A null array is ignored and the earlier state stays.
        store()->setNodeDeviceStatus(nullptr);
        QVERIFY(store()->nodeDeviceStatus(60, false));
    }

    void classDeviceNumbersAreSorted()
    {
        // The list is sorted to 3, 7, 12, so position 0 is device 3 and device 12 sits at index 2.
        store()->setStudentId({12, 3, 7});
        QCOMPARE(store()->nodeDeviceNum(0, true), 3);
        QCOMPARE(store()->nodeDeviceIndex(12), 2);
        // Online bytes stay indexed by device number less one, whatever the class list: 2, 6 and
        // 11 are devices 3, 7 and 12. Byte 40 makes device 41 online by number although it is not
        // in the class.
        setOnline({2, 6, 11, 40});
        QVERIFY(store()->nodeDeviceStatus(0, true));
        QVERIFY(!store()->nodeDeviceStatus(3, true)); // position 3 is outside the list
        QVERIFY(store()->nodeDeviceStatus(41, false));
        QCOMPARE(store()->nodeDeviceName(3, true), QString());
    }

    void singleChoiceAnswers()
    {
        uint8_t answers[60] = {};
        answers[4] = 'a';
        answers[7] = 'B';
        store()->setDeviceVoteResult(answers);
        // The string form is upper-cased, while deviceVoteResultC() returns the raw byte, 97 for
        // 'a'.
        QCOMPARE(store()->deviceVoteResult(4), QString("A"));
        QCOMPARE(store()->deviceVoteResultC(4), uint8_t(97));
        // A node without an answer gives a string of one NUL character; only an index outside 0 to
        // 59 gives an empty string.
        QCOMPARE(store()->deviceVoteResult(5), QString(QChar(0)));
        QCOMPARE(store()->deviceVoteResult(60), QString());
        QCOMPARE(store()->deviceVoteResult(-1), QString());
        QCOMPARE(store()->deviceVoteResultC(60), uint8_t(0));
        vote_multi vote{};
        store()->getStuVoteResult(vote);
        // A single choice fills the first column of the node's row and leaves the rest zero, with
        // its case kept.
        QCOMPARE(vote.answers[4][0], uint8_t('a'));
        QCOMPARE(vote.answers[7][0], uint8_t('B'));
        QCOMPARE(vote.answers[4][1], uint8_t(0));
        store()->setDeviceVoteResult(nullptr);
        QCOMPARE(store()->deviceVoteResultC(4), uint8_t(97));
    }

    void multipleChoiceRowsAndBlockLayout()
    {
        const uint8_t abd[6] = {'A', 'B', 'D', 0, 0, 0};
        store()->setDeviceMultiVoteResult(3, abd);
        // Rows 60 and -1 lie outside the table and must be dropped; the zero count at the end
        // would show a stray write anywhere in the block.
        store()->setDeviceMultiVoteResult(60, abd);
        store()->setDeviceMultiVoteResult(-1, abd);
        store()->setDeviceVoteTitle(0, "Quiz");
        vote_multi vote{};
        store()->getStuVoteResult(vote);
        const QByteArray block(reinterpret_cast<const char*>(&vote), sizeof vote);
        QCOMPARE(block.left(5), QByteArray("Quiz\0", 5));
        QCOMPARE(block.at(260), '\0');
        // Rows start at byte 261, after the title and the flag at 260, so row 3 begins at 261 + 18
        // = 279.
        QCOMPARE(block.mid(261 + 6 * 3, 6), QByteArray("ABD\0\0\0", 6));
        // Only the four letters of "Quiz" and the three of "ABD" are non-zero, which leaves 614
        // zero bytes.
        QCOMPARE(block.count('\0'), 621 - 4 - 3);
    }

    void titleFlagAndClearing()
    {
        uint8_t answers[60] = {};
        answers[1] = 'C';
        store()->setDeviceVoteResult(answers);
        store()->setDeviceVoteTitle(0, "First vote");
        // A non-zero first argument only sets the flag and keeps the title; with 0 the title is
        // replaced and the flag goes back to 0.
        store()->setDeviceVoteTitle(1, "ignored");
        vote_multi vote{};
        store()->getStuVoteResult(vote);
        QCOMPARE(QByteArray(vote.title), QByteArray("First vote"));
        QCOMPARE(vote.flag, uint8_t(1));
        store()->setDeviceVoteTitle(0, "Second");
        store()->getStuVoteResult(vote);
        QCOMPARE(QByteArray(vote.title), QByteArray("Second"));
        QCOMPARE(vote.flag, uint8_t(0));
        // The flag is set again so that clearing has a title, a flag and an answer to remove.
        store()->setDeviceVoteTitle(1, "");
        store()->clearVoteResult();
        store()->getStuVoteResult(vote);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(&vote), sizeof vote), QByteArray(621, '\0'));
        // Clearing empties the block only; the single-answer bytes are kept apart from it and
        // still hold 'C'.
        QCOMPARE(store()->deviceVoteResultC(1), uint8_t('C'));
    }

    // The title field holds 259 bytes and its terminator; longer titles lose whole characters.
    void longTitlesAreCutAtCharacters_data()
    {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray han("\xE4\xB8\xAD"); // one character, three bytes
        QTest::newRow("259 bytes") << QByteArray(259, 'a') << QByteArray(259, 'a');
        QTest::newRow("260 bytes") << QByteArray(260, 'a') << QByteArray(259, 'a');
        QTest::newRow("1000 bytes") << QByteArray(1000, 'a') << QByteArray(259, 'a');
        QTest::newRow("fits to the last byte") << QByteArray(256, 'a') + han << QByteArray(256, 'a') + han;
        // 257 + 3 bytes make 260, one too many, so the whole character goes and 257 bytes stay.
        QTest::newRow("character across the end") << QByteArray(257, 'a') + han << QByteArray(257, 'a');
        QTest::newRow("character just past the end") << QByteArray(258, 'a') + han << QByteArray(258, 'a');
        // 86 characters take 258 bytes and an 87th would need 261, so one byte of the field stays
        // unused.
        QTest::newRow("all wide") << han.repeated(100) << han.repeated(86);
    }
    void longTitlesAreCutAtCharacters()
    {
        QFETCH(QByteArray, title);
        QFETCH(QByteArray, stored);
        store()->setDeviceVoteTitle(0, std::string(title.constData(), title.size()));
        vote_multi vote{};
        std::memset(&vote, 0xFF, sizeof vote);
        store()->getStuVoteResult(vote);
        QCOMPARE(QByteArray(vote.title, stored.size() + 1), stored + '\0');
        // Everything after the stored text must be zero, not just one terminator; 257 stored bytes
        // leave 3 zeros.
        QCOMPARE(QByteArray(vote.title, 260).count('\0'), 260 - stored.size());
        QCOMPARE(vote.flag, uint8_t(0));
        QCOMPARE(vote.answers[0][0], uint8_t(0)); // nothing spilt over
    }

    void groupsAndNames()
    {
        // The roster is keyed by device number and holds the group number and the name.
        QHash<int, sClassStuTag> roster;
        roster.insert(3, {2, "Wang"});
        roster.insert(9, {2, "Zhao"});
        roster.insert(5, {1, "Li"});
        VloClassInfoData::instance()->initTempClass(roster);
        VloClassInfoData::instance()->initTempClass();
        QCOMPARE(store()->nodeGroupName(0), QString("01Group"));
        QVERIFY(store()->nodeGroupName(10).startsWith("11"));
        QCOMPARE(store()->nodeDeviceCount(), 3);
        QCOMPARE(store()->nodeDeviceName(5, false), QString("Li"));
        // Without a class list position 4 is device 5, so both lookups find "Li".
        QCOMPARE(store()->nodeDeviceName(4, true), QString("Li"));
        QCOMPARE(store()->nodeDeviceName(6, false), QString("06Student"));
        QVERIFY(!store()->nodeGroupStatus(1));
        // Byte 8 is device 9, a member of group 2, which has group index 1. One online member is
        // enough for the group to count as online.
        setOnline({8});
        QVERIFY(store()->nodeGroupStatus(1));
        QVERIFY(!store()->nodeGroupStatus(0));
        // Counted over the first nodeDeviceCount() positions of the device-number list.
        setOnline({0, 2, 8});
        // Three students mean positions 0 to 2, still devices 1, 2 and 3 here. Devices 1, 3 and 9
        // are online, so two are counted and 9 is not looked at.
        QCOMPARE(store()->getOnlineCount(), 2);
        store()->setStudentId({3, 5, 9});
        // With the list 3, 5, 9 the same bytes count devices 3 and 9.
        QCOMPARE(store()->getOnlineCount(), 2);
        setOnline({2, 4, 8});
        QCOMPARE(store()->getOnlineCount(), 3);
    }

    // The driver's thread writes whole votes while another thread reads the block: a reader
    // must see one vote or the other, never a mixture.
    void readersNeverSeeAHalfWrittenVote()
    {
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            uint8_t a[60];
            uint8_t b[60];
            std::memset(a, 'A', sizeof a);
            std::memset(b, 'B', sizeof b);
            for (long i = 0; !stop; ++i) {
                // Each round hands over 60 equal bytes, so any difference inside one block read
                // means two votes were mixed.
                VloDeviceNodeStatusDS::instance()->setDeviceVoteResult(i % 2 ? a : b);
                VloDeviceNodeStatusDS::instance()->setNodeDeviceStatus(i % 2 ? a : b);
            }
        });
        int mixed = 0;
        for (int round = 0; round < 20000; ++round) {
            vote_multi vote{};
            store()->getStuVoteResult(vote);
            // Node 0 is the reference. A block read before the first write is all zero and counts
            // as unmixed too.
            for (int n = 1; n < 60; ++n)
                mixed += vote.answers[n][0] != vote.answers[0][0] ? 1 : 0;
        }
        // The thread is joined before the comparison, because a failing QCOMPARE returns at once
        // and destroying a thread that is still joinable ends the program.
        stop = true;
        writer.join();
        QCOMPARE(mixed, 0);
    }
};

QTEST_GUILESS_MAIN(TestNodeStatus)
#include "tst_nodestatus.moc"
