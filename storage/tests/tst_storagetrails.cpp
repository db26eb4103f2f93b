/*
 * Tests the trail and note storage of CStorageInterface against a real database file. Tests mostly
 * write through the storage object and then read the tables with plain SQL through a separate
 * probe, so an error in the storage's own reading cannot hide one in its writing. Both objects and
 * their directory are rebuilt around every test function and every data row, which is why tests
 * can compare whole tables and expect row ids to start at 1. The last test instead drives one
 * storage object from two threads.
 */
#include "CStorageInterface.h"
#include "StorageProbe.h"
#include "StorageTestSupport.h"

#include <QRegularExpression>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

// QtTest finds the tests as private slots: init and cleanup run around each one, and a slot whose
// name ends in _data supplies the rows for the slot it is named after.
class TestStorageTrails : public QObject
{
    Q_OBJECT

private:
    // Declared first so that it is destroyed last: the two objects below work on a file inside
    // this directory.
    std::unique_ptr<AppDirFixture> m_dir;
    std::unique_ptr<CStorageInterface> m_storage;
    std::unique_ptr<StorageProbe> m_db;

    // Builds a record from the arguments and stores it; fields without a parameter keep the
    // defaults of tagTrails. For updates and deletes the tests pass 0 as note, page and type,
    // because the row is found by its key alone.
    bool save(int op, int note, int page, int type, unsigned int key, const std::string& data = "{}")
    {
        tagTrails t;
        t.Trail_Operation = op;
        t.Note_ID = note;
        t.Page_Index = page;
        t.Trail_Type = type;
        t.Trail_Unique = key;
        t.Trail_Data = data;
        return m_storage->saveSinglenTrail(&t);
    }
    // Tests that do not look rows up later pass 0 as key; several rows may share it, as a key is
    // not required to be unique.
    bool insert(int note, int page, int type, unsigned int key, const std::string& data = "{}")
    {
        return save(TRAIL_OPERATION_INSERT, note, page, type, key, data);
    }
    // note|page|kind|data of every stored trail, in table order.
    QStringList trails()
    {
        // Ordering by Trail_ID gives the order of insertion, so expected lists can be written in
        // the order of the calls. A row reads like "1|4|1|a": note 1, page 4, type 1, data a.
        return m_db->rows(
            "select Note_ID, Page_Index, Trail_Type, Trail_Data from T_VLO_TRAILS order by Trail_ID");
    }

private slots:
    void init()
    {
        m_dir = std::make_unique<AppDirFixture>();
        // A failed check in init makes QtTest skip the test function, so no test runs without its
        // directory.
        QVERIFY(m_dir->isValid());
        m_storage = std::make_unique<CStorageInterface>();
        // Opens the same file the storage object works on, hence after it.
        m_db = std::make_unique<StorageProbe>(m_dir->file("storage.dat"), "fimbrask");
    }
    void cleanup()
    {
        // Reverse order of init: both users of the database file go before the directory that
        // holds it.
        m_db.reset();
        m_storage.reset();
        m_dir.reset();
    }

    void insertStoresTheRecordAsGiven()
    {
        tagTrails t;
        t.Note_ID = 3;
        t.Trail_ID = 999; // not used when storing
        t.Trail_Type = TRAIL_TYPE_ERASER;
        // Quotes, a non-ASCII character and a fragment that would end the statement if it were
        // pasted into the SQL text. The data must come back byte for byte, and T_VLO_NOTE must
        // still be there to be counted.
        t.Trail_Data =
            "{\"Trace\":[{\"c\":\"it's \\\"x\\\"\"}],\"n\":\"\xe4\xb8\xad\"}'); drop table T_VLO_NOTE; --";
        t.Trail_StartTime = "16-03-04 10:00:00";
        t.Trail_EndTime = "16-03-04 10:00:01";
        t.Trail_Color = "#ff0000";
        t.Page_Index = 4;
        // One more than the largest signed 32-bit value; typeof below shows that it is kept as a
        // positive integer and not as text.
        t.Trail_Unique = 2147483648u;
        QVERIFY(m_storage->saveSinglenTrail(&t));
        // Trail_ID comes out as 1, not 999: the table numbers its rows itself.
        QCOMPARE(
            m_db->rows("select Trail_ID, Note_ID, Trail_StartTime, Trail_EndTime, Trail_Color, Trail_Type, "
                       "Page_Index, Trail_Unique, typeof(Trail_Unique) from T_VLO_TRAILS"),
            QStringList{"1|3|16-03-04 10:00:00|16-03-04 10:00:01|#ff0000|2|4|2147483648|integer"});
        QCOMPARE(m_db->value("select Trail_Data from T_VLO_TRAILS").toUtf8().toStdString(), t.Trail_Data);
        QCOMPARE(m_db->value("select count(*) from T_VLO_NOTE"), QStringLiteral("0"));
        QCOMPARE(t.Trail_ID, 999); // the record stays as the caller gave it
    }

    // An item is found by its key in either column: a new item's key in Trail_Unique, an item
    // loaded back from the table by its Trail_ID (its Trail_Unique is NULL).
    void replaceAndDeleteByKey_data()
    {
        QTest::addColumn<bool>("byTrailId");
        QTest::addColumn<uint>("key");
        QTest::newRow("unique key") << false << 5u;
        QTest::newRow("unique key above int range") << false << 3000000000u;
        QTest::newRow("largest unique key") << false << 4294967295u;
        // The 0 is only a placeholder; the test replaces it with the id the table gave to the row.
        QTest::newRow("trail id of a loaded item") << true << 0u;
    }
    void replaceAndDeleteByKey()
    {
        QFETCH(bool, byTrailId);
        QFETCH(uint, key);
        // Must survive both the update and the delete. Its id is 1 and its key 77, and neither
        // equals a key under test, which matters because a key is matched against both columns.
        QVERIFY(insert(1, 1, TRAIL_TYPE_PEN, 77, "bystander"));
        if (byTrailId) {
            tagTrails loaded;
            loaded.Trail_Data = "target";
            // This path leaves Trail_Unique NULL, so the row can only be found by its Trail_ID.
            // The final false keeps the bystander in place.
            QVERIFY(m_storage->saveNoteTrails(1, {loaded}, 1, false));
            std::vector<tagTrails> page;
            QVERIFY(m_storage->getNoteTrails(page, 1));
            QCOMPARE(page.size(), size_t(2));
            QCOMPARE(page[1].Trail_Data, std::string("target"));
            key = static_cast<uint>(page[1].Trail_ID);
        } else {
            QVERIFY(insert(1, 1, TRAIL_TYPE_PEN, key, "target"));
            QCOMPARE(m_db->value("select Trail_Unique from T_VLO_TRAILS where Trail_Data='target'"),
                     QString::number(key));
        }

        // Note and page are passed as 0, yet the row still shows 1 and 1 afterwards: an update
        // does not move a trail to another note or page.
        QVERIFY(save(TRAIL_OPERATION_UPDATE, 0, 0, 0, key, "moved"));
        QCOMPARE(trails(), (QStringList{"1|1|0|bystander", "1|1|0|moved"}));
        QVERIFY(save(TRAIL_OPERATION_DELETE, 0, 0, 0, key));
        QCOMPARE(trails(), QStringList{"1|1|0|bystander"});
        // A key that matches nothing is no error.
        QVERIFY(save(TRAIL_OPERATION_DELETE, 0, 0, 0, key));
        QCOMPARE(trails(), QStringList{"1|1|0|bystander"});
    }

    void unknownOperationStoresNothing_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("7") << 7;
        QTest::newRow("-1") << -1;
    }
    void unknownOperationStoresNothing()
    {
        QFETCH(int, operation);
        QVERIFY(insert(1, 1, 0, 5, "kept"));
        // Key 5 belongs to a stored row, so an operation wrongly taken for a replace or a delete
        // would show up in the table.
        QVERIFY(!save(operation, 1, 1, 0, 5, "changed"));
        QCOMPARE(QString::fromStdString(m_storage->getErrorInfo()),
                 QStringLiteral("CPPSQLITE_ERROR[1000]: Database not open"));
        QCOMPARE(trails(), QStringList{"1|1|0|kept"});
        // A null record is refused with false.
        QVERIFY(!m_storage->saveSinglenTrail(nullptr));
    }

    void noteTrailsOfAPage()
    {
        QVERIFY(insert(1, 2, TRAIL_TYPE_PEN, 10, "a"));
        QVERIFY(insert(2, 2, TRAIL_TYPE_IMAGE, 11, "b"));
        QVERIFY(insert(1, 3, TRAIL_TYPE_PEN, 12, "c"));
        // Set through SQL because the insert helper has no colour parameter.
        m_db->run("update T_VLO_TRAILS set Trail_Color='#00f' where Trail_Data='a'");
        std::vector<tagTrails> page(3); // emptied first
        QVERIFY(m_storage->getNoteTrails(page, 2));
        QCOMPARE(page.size(), size_t(2)); // every note's trails of that page
        QCOMPARE(page[0].Trail_Data, std::string("a"));
        QCOMPARE(page[0].Trail_Color, std::string("#00f"));
        QCOMPARE(page[0].Trail_ID, 1);
        QCOMPARE(page[1].Trail_Data, std::string("b"));
        QCOMPARE(page[1].Trail_Type, int(TRAIL_TYPE_IMAGE));
        QCOMPARE(page[1].Trail_ID, 2);
        QCOMPARE(page[1].Trail_Color, std::string());
        // The four columns and the trail's key are read; everything else keeps its default.
        QCOMPARE(page[1].Trail_Unique, 11u);
        // The row belongs to note 2 and page 2, but the loaded record says 0 and 1. Callers must
        // remember which page they asked for and cannot take note or page from the record.
        QCOMPARE(page[1].Note_ID, 0);
        QCOMPARE(page[1].Page_Index, 1);
        QCOMPARE(page[1].Trail_Operation, 0);

        // A page without trails is a success with an empty result, and the two records of the
        // previous call are gone.
        QVERIFY(m_storage->getNoteTrails(page, 9));
        QVERIFY(page.empty());
    }

    void insertPageShiftsEveryNote()
    {
        for (int note : {1, 2})
            for (int page : {1, 2, 3, 4})
                QVERIFY(insert(note, page, 0, 0, "x"));
        // Pages after 2 move up by one, in both notes: 3 becomes 4 and 4 becomes 5, while 1 and 2
        // stay. Page 3 is left free for the new page.
        QVERIFY(m_storage->insertNotePage(2));
        QCOMPARE(m_db->rows("select Note_ID, Page_Index from T_VLO_TRAILS order by Trail_ID"),
                 (QStringList{"1|1", "1|2", "1|4", "1|5", "2|1", "2|2", "2|4", "2|5"}));
    }

    void deletePageShiftsOnlyItsNote()
    {
        for (int page : {1, 2, 2, 3, 4})
            QVERIFY(insert(7, page, 0, 0, "p" + std::to_string(page)));
        QVERIFY(insert(8, 2, 0, 0, "q2"));
        QVERIFY(insert(8, 3, 0, 0, "q3"));
        // Both rows on page 2 of note 7 go, then 3 becomes 2 and 4 becomes 3. The data text keeps
        // the original page number, so "7|2|0|p3" shows the shift; note 8 keeps its pages.
        QVERIFY(m_storage->deleteNotePage(7, 2));
        QCOMPARE(trails(), (QStringList{"7|1|0|p1", "7|2|0|p3", "7|3|0|p4", "8|2|0|q2", "8|3|0|q3"}));
    }

    void clearPage_data()
    {
        QTest::addColumn<int>("what");
        QTest::addColumn<QStringList>("left");
        // Rows on another page or in another note, which each of the three ways of clearing must
        // leave alone.
        const QStringList others{"1|3|0|pen 1/3", "1|3|1|image 1/3", "2|2|0|pen 2/2", "2|2|1|image 2/2"};
        QTest::newRow("content") << int(CANVAS_ITEM_ALL) << others;
        // Clearing strokes takes the eraser trail along with the pen trail; clearing images leaves
        // both.
        QTest::newRow("strokes") << int(CANVAS_ITEM_PEN) << (QStringList{"1|2|1|image 1/2"} << others);
        QTest::newRow("images") << int(CANVAS_ITEM_IMAGE)
                                << (QStringList{"1|2|0|pen 1/2", "1|2|2|eraser 1/2"} << others);
    }
    void clearPage()
    {
        QFETCH(int, what);
        QFETCH(QStringList, left);
        QVERIFY(insert(1, 2, TRAIL_TYPE_PEN, 0, "pen 1/2"));
        QVERIFY(insert(1, 2, TRAIL_TYPE_IMAGE, 0, "image 1/2"));
        QVERIFY(insert(1, 2, TRAIL_TYPE_ERASER, 0, "eraser 1/2"));
        QVERIFY(insert(1, 3, TRAIL_TYPE_PEN, 0, "pen 1/3"));
        QVERIFY(insert(1, 3, TRAIL_TYPE_IMAGE, 0, "image 1/3"));
        QVERIFY(insert(2, 2, TRAIL_TYPE_PEN, 0, "pen 2/2"));
        QVERIFY(insert(2, 2, TRAIL_TYPE_IMAGE, 0, "image 2/2"));
        bool ok = false;
        if (what == CANVAS_ITEM_ALL)
            ok = m_storage->deleteNotePageContent(1, 2);
        else if (what == CANVAS_ITEM_PEN)
            ok = m_storage->deleteNotePageTrails(1, 2);
        else
            ok = m_storage->deleteNotePageImage(1, 2);
        QVERIFY(ok);
        // Sorted on both sides, so the comparison is about which rows remain and not about their
        // order.
        QStringList stored = trails();
        stored.sort();
        left.sort();
        QCOMPARE(stored, left);
    }

    void pageCount()
    {
        int count = 0;
        QVERIFY(m_storage->getNotePageCount(count));
        // An empty table counts as one page, not zero.
        QCOMPARE(count, 1);
        QVERIFY(insert(1, 1, 0, 0));
        QVERIFY(insert(1, 5, 0, 0));
        QVERIFY(insert(1, 2, 0, 0));
        QVERIFY(m_storage->getNotePageCount(count));
        // The result is the highest page index and not the number of pages in use: pages 1, 5 and
        // 2 give 5.
        QCOMPARE(count, 5);
        QVERIFY(insert(2, 9, 0, 0)); // the highest page over all notes
        QVERIFY(m_storage->getNotePageCount(count));
        QCOMPARE(count, 9);
    }

    void teachDataAndImages()
    {
        QVERIFY(insert(1, 3, TRAIL_TYPE_IMAGE, 0, "img 3a"));
        QVERIFY(insert(1, 3, TRAIL_TYPE_PEN, 0, "pen 3"));
        QVERIFY(insert(2, 1, TRAIL_TYPE_IMAGE, 0, "img 1"));
        QVERIFY(insert(1, 3, TRAIL_TYPE_IMAGE, 0, "img 3b"));
        // getTeachData adds to the map it is given. Page 3 keeps "earlier" in front of its two
        // images, page 8 stays although it has no rows, and page 1 is created. Pen trails are left
        // out and the note plays no part.
        std::map<int, std::vector<std::string>> pages{{3, {"earlier"}}, {8, {"kept"}}};
        QVERIFY(m_storage->getTeachData(pages));
        const std::map<int, std::vector<std::string>> expected{
            {1, {"img 1"}}, {3, {"earlier", "img 3a", "img 3b"}}, {8, {"kept"}}};
        QVERIFY(pages == expected);

        // Removes only the image rows, of both notes; deleteTrails below then empties the table.
        QVERIFY(m_storage->deleteTeachTrails());
        QCOMPARE(trails(), QStringList{"1|3|0|pen 3"});
        QVERIFY(m_storage->deleteTrails());
        QCOMPARE(trails(), QStringList());
    }

    void saveNoteTrails()
    {
        QVERIFY(insert(1, 1, 0, 0, "old of note 1"));
        QVERIFY(insert(2, 1, 0, 0, "note 2"));
        tagTrails a;
        a.Note_ID = 9; // the record's own note and page are not used
        a.Page_Index = 9;
        a.Trail_Unique = 55;
        a.Trail_Data = "a";
        a.Trail_Type = TRAIL_TYPE_IMAGE;
        tagTrails b;
        b.Trail_Data = "b";
        // The final true removes the existing trails of note 1 first. The old row was on page 1
        // and the new ones go to page 4, so the whole note is cleared and not just the target
        // page.
        QVERIFY(m_storage->saveNoteTrails(1, {a, b}, 4, true));
        QCOMPARE(trails(), (QStringList{"2|1|0|note 2", "1|4|1|a", "1|4|0|b"}));
        // The 55 set above is not stored, so trails saved this way can later be addressed only by
        // Trail_ID.
        QCOMPARE(m_db->rows("select Trail_Unique from T_VLO_TRAILS where Note_ID=1"),
                 (QStringList{"<null>", "<null>"}));
        // With false nothing is removed: three rows plus one make four.
        QVERIFY(m_storage->saveNoteTrails(1, {b}, 5, false));
        QCOMPARE(trails().size(), 4);
    }

    // A batch applies its records in order within one transaction: every one of them, or (when
    // one fails) none, with the failure's text kept and the engine usable afterwards.
    void batchIsAllOrNothing_data()
    {
        QTest::addColumn<QStringList>(
            "batch"); // iK insert K, uK replace K, dK delete K, x unknown, b refused row, n null
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << QStringList{} << true << QStringList{"1|1|0|old"} << QString();
        // i2 adds "2", u2 turns it into "2 again", i3 adds "3", d1 removes the old row and i4 adds
        // "4". The update works only because its insert ran earlier in the same batch.
        QTest::newRow("in order") << QStringList{"i2", "u2", "i3", "d1", "i4"} << true
                                  << QStringList{"1|1|0|2 again", "1|1|0|3", "1|1|0|4"} << QString();
        // The insert and the delete have already run when the last record fails, so the old row
        // must come back and "2" must vanish.
        QTest::newRow("unknown operation last")
            << QStringList{"i2", "d1", "x"} << false << QStringList{"1|1|0|old"}
            << "CPPSQLITE_ERROR[1000]: Database not open";
        QTest::newRow("refused row in the middle")
            << QStringList{"i2", "b", "i3"} << false << QStringList{"1|1|0|old"}
            << "SQLITE_CONSTRAINT[19]: refused";
        QTest::newRow("null record") << QStringList{"i2", "n"} << false << QStringList{"1|1|0|old"}
                                     << QString();
    }
    void batchIsAllOrNothing()
    {
        QFETCH(QStringList, batch);
        QFETCH(bool, result);
        QFETCH(QStringList, stored);
        QFETCH(QString, error);
        // Key 1 makes this row the target of d1.
        QVERIFY(insert(1, 1, 0, 1, "old"));
        // raise(abort) makes SQLite fail the insert with constraint error 19. It undoes only that
        // statement and leaves an open transaction open, so undoing the earlier records is up to
        // the storage code.
        m_db->run("create trigger refuse before insert on T_VLO_TRAILS when new.Trail_Data = 'bad' "
                  "begin select raise(abort, 'refused'); end");

        // Given its full size at once, because the pointers collected below refer to its elements
        // and growing the vector would invalidate them.
        std::vector<tagTrails> records(size_t(batch.size()));
        std::vector<const tagTrails*> pointers;
        for (int i = 0; i < batch.size(); ++i) {
            tagTrails& t = records[size_t(i)];
            const QString op = batch[i];
            t.Note_ID = 1;
            // "i2" gives key 2 and data "2"; a code without a number gives key 0 and empty data.
            t.Trail_Unique = op.mid(1).toUInt();
            t.Trail_Data = op.mid(1).toStdString();
            switch (op.at(0).toLatin1()) {
            case 'u':
                t.Trail_Operation = TRAIL_OPERATION_UPDATE;
                t.Trail_Data += " again";
                break;
            case 'd':
                t.Trail_Operation = TRAIL_OPERATION_DELETE;
                break;
            case 'x':
                t.Trail_Operation = 7;
                break;
            case 'b':
                t.Trail_Data = "bad";
                break;
            // Inserts land here, as the default operation of tagTrails is an insert.
            default:
                break;
            }
            pointers.push_back(op == "n" ? nullptr : &t);
        }
        QCOMPARE(m_storage->saveTrailBatch(pointers), result);
        QCOMPARE(trails(), stored);
        QCOMPARE(QString::fromStdString(m_storage->getErrorInfo()), error);
        // No transaction was left open.
        QVERIFY(insert(1, 1, 0, 9, "after"));
        QCOMPARE(trails().last(), QStringLiteral("1|1|0|after"));
    }

    // A failing statement in a multi-row method leaves nothing half done.
    void failedSaveRollsBack()
    {
        QVERIFY(insert(1, 1, 0, 0, "old"));
        m_db->run("create trigger refuse before insert on T_VLO_TRAILS when new.Trail_Data = 'bad' "
                  "begin select raise(abort, 'refused'); end");
        tagTrails good;
        good.Trail_Data = "good";
        tagTrails bad;
        bad.Trail_Data = "bad";
        // By the time the bad record fails, the old row has been removed and the good one
        // inserted; both steps must be undone.
        QVERIFY(!m_storage->saveNoteTrails(1, {good, bad}, 1, true));
        QCOMPARE(QString::fromStdString(m_storage->getErrorInfo()),
                 QStringLiteral("SQLITE_CONSTRAINT[19]: refused"));
        QCOMPARE(trails(), QStringList{"1|1|0|old"});
        // The engine is usable afterwards: no transaction was left open.
        QVERIFY(m_storage->saveNoteTrails(1, {good}, 1, true));
        QCOMPARE(trails(), QStringList{"1|1|0|good"});
    }

    void notes()
    {
        tagNote note;
        note.NoteName = "lesson \xe4\xb8\x80";
        note.NoteOrientation = 2;
        note.NoteDeviceType = 7;
        QVERIFY(m_storage->createNote(note));
        // createNote writes the new id and the creation time into the caller's record, and later
        // steps rely on both.
        QCOMPARE(note.NoteID, 1);
        QVERIFY(QRegularExpression("^\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$")
                    .match(QString::fromStdString(note.NoteTime))
                    .hasMatch());
        // The 1 after the name is the result of the SQL comparison: creation and update time are
        // equal in a new note. Only the length of NoteKey is checked, not its value.
        QCOMPARE(
            m_db->rows("select NoteName, NoteCreateTime = NoteUpdateTime, NoteOrientation, NoteDeviceType, "
                       "length(NoteKey) from T_VLO_NOTE"),
            QStringList{"lesson \xe4\xb8\x80|1|2|7|36"});

        note.NoteOrientation = 1;
        note.NoteDeviceType = 3;
        QVERIFY(m_storage->updateNote(note));
        // The || operator joins orientation 1 and device type 3 into "13".
        QCOMPARE(m_db->value("select NoteOrientation || NoteDeviceType from T_VLO_NOTE"),
                 QStringLiteral("13"));
        tagNote missing;
        missing.NoteID = 42;
        QVERIFY(!m_storage->updateNote(missing)); // no row changed

        // Starts with one element to show that getNoteList appends, whereas getNoteTrails empties
        // its vector first.
        std::vector<tagNote> list(1);
        QVERIFY(m_storage->getNoteList(list));
        QCOMPARE(list.size(), size_t(2)); // appended
        QCOMPARE(list[1].NoteID, 1);
        QCOMPARE(list[1].NoteName, note.NoteName);
        QCOMPARE(list[1].NoteTime, note.NoteTime);
        QCOMPARE(list[1].NoteOrientation, 1);
        QCOMPARE(list[1].NoteDeviceType, 4); // not read back

        QVERIFY(insert(1, 1, 0, 0, "of note 1"));
        QVERIFY(insert(2, 1, 0, 0, "of note 2"));
        // Takes the note's trails with it; those of note 2 stay, even though T_VLO_NOTE has no
        // such note.
        QVERIFY(m_storage->deleteNote(1));
        QCOMPARE(m_db->value("select count(*) from T_VLO_NOTE"), QStringLiteral("0"));
        QCOMPARE(trails(), QStringList{"2|1|0|of note 2"});
        // Deleting a note that is already gone succeeds, while updating a missing one fails.
        QVERIFY(m_storage->deleteNote(1));
    }

    // The trail-save thread and the GUI thread share the engine; transactions of one must never
    // take in statements of the other.
    void twoThreadsShareTheEngine()
    {
        constexpr int kTrails = 300;
        // Failures are counted here and checked after the join, since a QVERIFY inside the lambda
        // would only return from the lambda.
        std::atomic<int> saveFailures{0};
        std::thread saver([&] {
            for (int i = 1; i <= kTrails; ++i) {
                tagTrails t;
                t.Note_ID = 1;
                // Distinct keys from 1 to 300, so the count at the end reveals any insert lost to
                // a rollback on the other thread.
                t.Trail_Unique = static_cast<unsigned int>(i);
                t.Trail_Data = "{\"Trace\":[]}";
                if (!m_storage->saveSinglenTrail(&t))
                    ++saveFailures;
            }
        });
        // Counted as well: a QVERIFY that returned before the join would destroy a running
        // std::thread, which terminates the program.
        int guiFailures = 0;
        for (int round = 0; round < 60; ++round) {
            int classId = 0;
            if (!m_storage->importClassInfo(classId, "class", {{1, {"1", "1", "a"}}, {2, {"2", "1", "b"}}}))
                ++guiFailures;
            // Touches the table the saver is writing to without changing rows, as the saver's
            // trails keep the default page 1.
            if (!m_storage->insertNotePage(1000))
                ++guiFailures;
            // Removes what this round imported, so T_VLO_CLASS must be empty at the end.
            if (!m_storage->deleteClass(classId))
                ++guiFailures;
        }
        saver.join();
        QCOMPARE(saveFailures.load(), 0);
        QCOMPARE(guiFailures, 0);
        QCOMPARE(QString::fromStdString(m_storage->getErrorInfo()), QString());
        QCOMPARE(m_db->value("select count(distinct Trail_Unique) from T_VLO_TRAILS"),
                 QString::number(kTrails));
        QCOMPARE(m_db->value("select count(*) from T_VLO_CLASS"), QStringLiteral("0"));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include below is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestStorageTrails)
#include "tst_storagetrails.moc"
