/*
 * Checks the SQLite wrapper through its public calls: how result codes become exception texts, how
 * bindings and columns convert, and what stays usable after a failure. A typical case opens a
 * fresh keyed file from newPath, provokes an error inside raisedBy and compares the captured code
 * and text. A slot ending in _data fills the rows for the slot of the same name, which Qt Test
 * runs once per row. The cases share just the temporary folder and the file counter, so none
 * depends on another having run.
 */
#include "CSQLite3DB.h"
#include "CSQLite3Exception.h"

#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

using Action = std::function<void()>;

// Runs the action and returns the error it raised; fails the test when none was raised.
struct Raised
{
    bool raised = false;
    int code = 0;
    QString message;
};

// An action that ends normally gives back the defaults, raised false and code 0, so comparing with
// a nonzero code also proves that an error came. Exceptions of other types pass through to the
// test.
Raised raisedBy(const Action& action)
{
    Raised r;
    try {
        action();
    } catch (const CSQLite3Exception& e) {
        r.raised = true;
        r.code = e.code();
        // Copied here because the exception and its text are gone once the handler ends.
        r.message = QString::fromUtf8(e.message());
    }
    return r;
}

} // namespace

// Lets Qt Test store an Action in a data column and fetch it again. The macro has to stand outside
// the unnamed namespace, at global scope.
Q_DECLARE_METATYPE(Action)

class TestSqlite3Layer : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_fileNo = 0;

    // The counter rises before use, so names run db1.dat, db2.dat and so on. One test object
    // serves the whole run, hence no two calls share a file.
    QString newPath() { return m_dir.filePath(QStringLiteral("db%1.dat").arg(++m_fileNo)); }

private slots:
    void codeNames_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("ok") << 0 << "SQLITE_OK";
        QTest::newRow("busy") << 5 << "SQLITE_BUSY";
        QTest::newRow("ioerr") << 10 << "SQLITE_IOERR";
        QTest::newRow("toobig keeps its old spelling") << 18 << "SQLITEOOBIG";
        QTest::newRow("range") << 25 << "SQLITE_RANGE";
        QTest::newRow("notadb is not listed") << 26 << "UNKNOWN_ERROR";
        QTest::newRow("row") << 100 << "SQLITE_ROW";
        QTest::newRow("done") << 101 << "SQLITE_DONE";
        QTest::newRow("layer") << 1000 << "CPPSQLITE_ERROR";
        // 266 is 10 + 256, an extended form of SQLITE_IOERR. The lookup compares the whole number
        // and not its low byte, so the name is not found.
        QTest::newRow("extended ioerr") << 266 << "UNKNOWN_ERROR";
        QTest::newRow("negative") << -1 << "UNKNOWN_ERROR";
    }
    void codeNames()
    {
        QFETCH(int, code);
        QFETCH(QString, name);
        QCOMPARE(QString::fromUtf8(CSQLite3Exception::codeName(code)), name);
        CSQLite3Exception e(code, "detail");
        QCOMPARE(e.code(), code);
        // The expected text is built from name and code, for example "SQLITE_BUSY[5]: detail" for
        // the busy row.
        QCOMPARE(QString::fromUtf8(e.message()), QStringLiteral("%1[%2]: detail").arg(name).arg(code));
    }

    void messageWithoutDetailAndCopies()
    {
        // Made on the heap so that it can be destroyed before the copy is read. A null detail has
        // to yield an empty text after the colon.
        CSQLite3Exception* original = new CSQLite3Exception(7, nullptr);
        QCOMPARE(QString::fromUtf8(original->message()), QStringLiteral("SQLITE_NOMEM[7]: "));
        CSQLite3Exception copy(*original);
        // Different addresses mean the copy has a buffer of its own; with a shared one, the checks
        // after the delete would read freed memory.
        QVERIFY(copy.message() != original->message());
        delete original;
        QCOMPARE(copy.code(), 7);
        QCOMPARE(QString::fromUtf8(copy.message()), QStringLiteral("SQLITE_NOMEM[7]: "));

        // Memory from sqlite3_mprintf has to go back through sqlite3_free. Passing true hands that
        // duty to the exception, so the test does not free it.
        char* detail = sqlite3_mprintf("%s", "owned by the exception");
        CSQLite3Exception released(1, detail, true);
        QCOMPARE(QString::fromUtf8(released.message()),
                 QStringLiteral("SQLITE_ERROR[1]: owned by the exception"));
    }

    // Every entry point refuses a connection that is not open, and a statement that never
    // received a compiled statement behaves as one without connection.
    void notOpen_data()
    {
        QTest::addColumn<Action>("action");
        // The lambdas hold the shared pointer by value, which keeps the unopened connection alive
        // after this slot returns and until the rows run.
        auto db = std::make_shared<CSQLite3DB>();
        QTest::newRow("runStatement") << Action([db] { db->runStatement("create table t(x)"); });
        QTest::newRow("runQuery") << Action([db] { db->runQuery("select 1"); });
        QTest::newRow("compileStatement") << Action([db] { db->compileStatement("select 1"); });
        QTest::newRow("hasTable") << Action([db] { db->hasTable("t"); });
        QTest::newRow("lastInsertId") << Action([db] { db->lastInsertId(); });
        QTest::newRow("empty statement execute") << Action([] { CSQLite3Statement().execute(); });
        QTest::newRow("empty statement query") << Action([] { CSQLite3Statement().query(); });
        QTest::newRow("empty statement bind") << Action([] { CSQLite3Statement().bindInt(1, 1); });
    }
    void notOpen()
    {
        QFETCH(Action, action);
        const Raised r = raisedBy(action);
        QVERIFY(r.raised);
        QCOMPARE(r.code, 1000);
        QCOMPARE(r.message, QStringLiteral("CPPSQLITE_ERROR[1000]: Database not open"));
    }

    void bindFailuresKeepSqliteCode_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("text") << 0 << "SQLITE_RANGE[25]: Error binding string param";
        QTest::newRow("int") << 1 << "SQLITE_RANGE[25]: Error binding int param";
        QTest::newRow("unsigned") << 2 << "SQLITE_RANGE[25]: Error binding unsigned int param";
    }
    void bindFailuresKeepSqliteCode()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        // One placeholder means index 1 is the sole valid one, since SQLite counts parameters from
        // 1. Binding index 2 is therefore out of range for each kind.
        CSQLite3Statement stmt = db.compileStatement("select ?");
        const Raised r = raisedBy([&] {
            if (kind == 0)
                stmt.bindText(2, "x");
            else if (kind == 1)
                stmt.bindInt(2, 1);
            else
                stmt.bindUnsigned(2, 1u);
        });
        QVERIFY(r.raised);
        QCOMPARE(r.code, 25);
        QCOMPARE(r.message, message);
    }

    void fieldsAndConversions()
    {
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        db.runStatement("create table t(a INTEGER, b TEXT, k INTEGER)");
        CSQLite3Statement insert = db.compileStatement("insert into t(a, b, k) values(?, ?, ?)");
        // Not a well-formed number, so the INTEGER column keeps it as text; reading it as an
        // integer later takes the leading digits, 12.
        insert.bindText(1, "12abc");
        insert.bindText(2, "it's \"quoted\"");
        // The largest 32-bit unsigned value. Bound as a signed int it would be stored as -1, which
        // the ktext column would reveal.
        insert.bindUnsigned(3, 4294967295u);
        QCOMPARE(insert.execute(), 1);
        // Executed statements are reset and keep their bindings until rebound.
        insert.bindInt(1, 7);
        QCOMPARE(insert.execute(), 1);
        QCOMPARE(db.lastInsertId(), sqlite3_int64(2));
        db.runStatement("insert into t(a, b, k) values(NULL, NULL, NULL)");

        CSQLite3Query q =
            db.runQuery("select a, b, k, typeof(k) as kt, cast(k as text) as ktext from t order by rowid");
        QVERIFY(!q.atEnd());
        QCOMPARE(q.intField("a", -1), 12); // SQLite's integer conversion of the text
        QCOMPARE(QString::fromUtf8(q.textField("b", "")), QStringLiteral("it's \"quoted\""));
        QCOMPARE(QString::fromUtf8(q.textField("kt", "")), QStringLiteral("integer"));
        QCOMPARE(QString::fromUtf8(q.textField("ktext", "")), QStringLiteral("4294967295"));
        q.nextRow();
        QCOMPARE(q.intField("a", -1), 7);
        // Parameter 3 was not bound again for the second insert, so the same number here shows
        // that its binding survived execute.
        QCOMPARE(QString::fromUtf8(q.textField("ktext", "")), QStringLiteral("4294967295"));
        q.nextRow();
        // The third row holds NULLs, and the caller's default comes back instead of SQLite's own
        // conversion to 0.
        QCOMPARE(q.intField("a", -1), -1);
        QCOMPARE(QString::fromUtf8(q.textField("b", "dflt")), QStringLiteral("dflt"));
        QCOMPARE(q.fieldIndex("k"), 2);

        // The query has five columns, indexes 0 to 4, so 5 is the first one past the end.
        Raised r = raisedBy([&] { q.intField(5, 0); });
        QCOMPARE(r.message, QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field index requested"));
        r = raisedBy([&] { q.textField(-1, ""); });
        QCOMPARE(r.message, QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field index requested"));
        r = raisedBy([&] { q.intField("A", 0); }); // names match exactly
        QCOMPARE(r.message, QStringLiteral("CPPSQLITE_ERROR[1000]: Invalid field name requested"));
        q.nextRow();
        QVERIFY(q.atEnd());
    }

    void hasTable()
    {
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        QVERIFY(!db.hasTable("t"));
        db.runStatement("create table t(x)");
        QVERIFY(db.hasTable("t"));
        // The name must be compared as plain text. Pasted between quotes it would make a condition
        // that is true for each row, and the answer would be true.
        QVERIFY(!db.hasTable("t' or '1'='1"));
    }

    void sqlErrorsCarrySqliteText()
    {
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        // This error arises while compiling; the UNIQUE case below fails while running, after a
        // successful compile and bind.
        Raised r = raisedBy([&] { db.runStatement("selec 1"); });
        QCOMPARE(r.code, 1);
        QCOMPARE(r.message, QStringLiteral("SQLITE_ERROR[1]: near \"selec\": syntax error"));
        r = raisedBy([&] { db.runQuery("select * from missing"); });
        QCOMPARE(r.message, QStringLiteral("SQLITE_ERROR[1]: no such table: missing"));

        db.runStatement("create table u(x unique)");
        db.runStatement("insert into u values(1)");
        CSQLite3Statement stmt = db.compileStatement("insert into u values(?)");
        stmt.bindInt(1, 1);
        r = raisedBy([&] { stmt.execute(); });
        QCOMPARE(r.code, 19);
        QVERIFY2(r.message.startsWith(QLatin1String("SQLITE_CONSTRAINT[19]: UNIQUE constraint failed")),
                 qPrintable(r.message));
        // The statement was reset and can run again with another value.
        stmt.bindInt(1, 2);
        QCOMPARE(stmt.execute(), 1);
    }

    // A locked file must surface as an error from every way of running a statement; nothing may
    // report a write that did not happen.
    void busyIsAnError_data()
    {
        QTest::addColumn<int>("way");
        QTest::newRow("runStatement") << 0;
        QTest::newRow("runQuery") << 1;
        QTest::newRow("execute") << 2;
        QTest::newRow("query") << 3;
    }
    void busyIsAnError()
    {
        QFETCH(int, way);
        const QByteArray path = newPath().toUtf8();
        CSQLite3DB holder;
        holder.open(path.constData(), "k");
        holder.runStatement("create table t(x)");
        CSQLite3DB other;
        other.open(path.constData(), "k");
        // Without a wait, the locked file is reported at once.
        other.setBusyTimeout(0);
        other.runStatement("select count(*) from t"); // reads the schema while it is free

        holder.runQuery("begin exclusive transaction");
        const Raised r = raisedBy([&] {
            switch (way) {
            case 0:
                other.runStatement("insert into t values(1)");
                break;
            case 1:
                other.runQuery("insert into t values(1)");
                break;
            case 2:
                other.compileStatement("insert into t values(1)").execute();
                break;
            default:
                other.compileStatement("select * from t").query();
                break;
            }
        });
        // Released before the checks because a failing QVERIFY leaves the function at once, and
        // because the final count needs a readable file.
        holder.runQuery("rollback transaction");
        QVERIFY(r.raised);
        QCOMPARE(r.code, 5);
        QVERIFY2(r.message.startsWith(QLatin1String("SQLITE_BUSY[5]: ")), qPrintable(r.message));
        // Zero rows prove that the refused insert was not applied later either.
        QVERIFY(other.runQuery("select count(*) from t").intField(0) == 0);
    }

    // Another connection (another process, in practice) changing the schema must not make
    // already compiled statements fail.
    void schemaChangedByAnotherConnection()
    {
        const QByteArray path = newPath().toUtf8();
        CSQLite3DB a;
        a.open(path.constData(), "k");
        a.runStatement("create table t(x)");
        CSQLite3Statement insert = a.compileStatement("insert into t values(?)");
        CSQLite3DB b;
        b.open(path.constData(), "k");
        b.runStatement("create table other(y)");
        // The insert was compiled before the other connection added a table, so it now runs
        // against a newer schema than it was compiled for.
        insert.bindInt(1, 1);
        QCOMPARE(insert.execute(), 1);
        // A second change covers the other path: a query compiled afresh on a connection that
        // loaded its schema earlier.
        b.runStatement("create table third(z)");
        QCOMPARE(a.runQuery("select count(*) from t").intField(0), 1);
    }

    void wrongKeyFailsAtFirstStatement()
    {
        const QByteArray path = newPath().toUtf8();
        {
            CSQLite3DB db;
            db.open(path.constData(), "right");
            db.runStatement("create table t(x)");
        }
        CSQLite3DB db;
        db.open(path.constData(), "wrong"); // not noticed yet
        // The key is first put to use when a page is read, so the query and not the open call
        // reports the mismatch.
        const Raised r = raisedBy([&] { db.runQuery("select count(*) from t"); });
        QVERIFY(r.raised);
        QCOMPARE(r.code, 26);
        QCOMPARE(r.message, QStringLiteral("UNKNOWN_ERROR[26]: file is encrypted or is not a database"));
    }

    void openFailureRaises()
    {
        CSQLite3DB db;
        // SQLite can create a missing file but not its missing folders, so opening fails with 14,
        // SQLITE_CANTOPEN.
        const QByteArray path = m_dir.filePath(QStringLiteral("no/such/folder/x.dat")).toUtf8();
        const Raised r = raisedBy([&] { db.open(path.constData(), "k"); });
        QVERIFY(r.raised);
        QCOMPARE(r.code, 14);
        QVERIFY(!db.isOpen());
        QCOMPARE(raisedBy([&] { db.runStatement("select 1"); }).code, 1000);
    }

    // A statement that fails in the middle of its rows: a borrowed statement stays with its owner
    // (reset, reusable), an owned one is finalized.
    void rowErrorMidway()
    {
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        db.runStatement("create table t(x INTEGER)");
        db.runStatement("insert into t values(1)");
        // The smallest 64-bit integer has no positive counterpart, so abs() overflows on it. Being
        // the second row, it lets the query start well and fail in nextRow.
        db.runStatement("insert into t values(-9223372036854775808)");
        const char* sql = "select abs(x) as v from t order by rowid";

        CSQLite3Statement stmt = db.compileStatement(sql);
        // The second round runs the same compiled statement again, which works only if the failure
        // in the first round left it reset.
        for (int round = 0; round < 2; ++round) {
            CSQLite3Query q = stmt.query();
            QCOMPARE(q.intField("v", 0), 1);
            const Raised r = raisedBy([&] { q.nextRow(); });
            QCOMPARE(r.code, 1);
            QCOMPARE(r.message, QStringLiteral("SQLITE_ERROR[1]: integer overflow"));
            // A failed step counts as the end, so a loop that tests atEnd stops.
            QVERIFY(q.atEnd());
        }

        CSQLite3Query owned = db.runQuery(sql);
        QCOMPARE(raisedBy([&] { owned.nextRow(); }).code, 1);
        // The query finalized its own statement on the error, so even a valid column index is
        // refused.
        QCOMPARE(raisedBy([&] { owned.intField(0, 0); }).message,
                 QStringLiteral("CPPSQLITE_ERROR[1000]: NULL Virtual Machine pointer"));
    }

    void statementMoveAndFinalize()
    {
        CSQLite3DB db;
        db.open(newPath().toUtf8().constData(), "k");
        CSQLite3Statement target;
        CSQLite3Statement source = db.compileStatement("select 42");
        target = std::move(source);
        QCOMPARE(target.query().intField(0, 0), 42);
        QCOMPARE(raisedBy([&] { source.reset(); }).code, 1000); // left without connection either
        target.finalize();
        // The message differs from the moved-from case: after finalize the connection is still
        // known and just the compiled statement is gone.
        QCOMPARE(raisedBy([&] { target.execute(); }).message,
                 QStringLiteral("CPPSQLITE_ERROR[1000]: NULL Virtual Machine pointer"));
    }

    void closeWithStatementsStillCompiled()
    {
        auto db = std::make_unique<CSQLite3DB>();
        db->open(newPath().toUtf8().constData(), "k");
        db->runStatement("create table t(x)");
        db->runStatement("insert into t values(1)");
        CSQLite3Statement stmt = db->compileStatement("select x from t");
        // The query already stands on its row, so one statement is in mid-run and another merely
        // compiled when the connection closes.
        CSQLite3Query q = db->runQuery("select x from t");
        QVERIFY(!q.atEnd());
        db->close();
        QVERIFY(!db->isOpen());
        db->close(); // nothing to do
        // Destroys the wrapper too, so the destructors of q and then stmt run at the end of the
        // function with no connection object left.
        db.reset();
        // stmt and q finalize their statements afterwards without harm.
    }
};

// Supplies a main with a QCoreApplication, so no display is needed. The moc file is included after
// it because the Q_OBJECT class is declared in a source file and not a header.
QTEST_GUILESS_MAIN(TestSqlite3Layer)
#include "tst_sqlite3layer.moc"
