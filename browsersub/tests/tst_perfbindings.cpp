/*
 * Calls the three performance-test functions from a loaded page and checks what a script sees of
 * them: the list, the number a run returns, the value or error for each kind of argument, their
 * protection against assignment and their presence in a child frame. One view is made before the
 * first test and shared by the rest, and the blank page loaded there stays in place throughout.
 * Most checks go through outcome(), which turns a value or an exception into one line of text, so
 * a data row needs just a call and the text expected.
 */
#include "BrowserTestSupport.h"
#include "VloWait.h"

// GetPerfTests, RunPerfTest and PerfTestReturnValue on every page.
class TestPerfBindings : public QObject
{
    Q_OBJECT
private:
    QCefWebView* m_view = nullptr;

    // What a call yields, as text: its type and value, or the error it throws.
    QString outcome(const QString& call)
    {
        // The call is pasted in at %1 after "var v =", so it must be an expression. The order of
        // the tests matters: typeof gives 'object' for null, dates and arrays too, so these are
        // picked out before the plain object branch. A date cannot be compared exactly and is
        // reported as "date true" when it lies within a minute of the page's clock.
        return BrowserTest::eval(
                   m_view,
                   QStringLiteral(
                       "(function () {"
                       " try { var v = %1; }"
                       " catch (e) { return (e instanceof Error ? 'Error: ' : 'thrown: ') + e.message; }"
                       " if (v === undefined) return 'undefined';"
                       " if (v === null) return 'null';"
                       " if (v instanceof Date) return 'date ' + (Math.abs(v - Date.now()) < 60000);"
                       " if (Array.isArray(v)) return 'array ' + v.length;"
                       " if (typeof v === 'object') return 'object ' + JSON.stringify(v);"
                       " return typeof v + ' ' + v; })()")
                       .arg(call))
            .toString();
    }

private slots:
    void initTestCase()
    {
        m_view = new QCefWebView;
        QVERIFY(BrowserTest::load(m_view, QUrl(QStringLiteral("qrc:/pages/blank.html"))));
    }

    void cleanupTestCase() { delete m_view; }

    void listsTwentyTwoTests()
    {
        // The argument must change nothing: the full list comes back here as it does for the call
        // without one in everyTestRuns().
        const QVariantList tests =
            BrowserTest::eval(m_view, QStringLiteral("GetPerfTests('ignored')")).toList();
        QCOMPARE(tests.size(), 22);
        // Comparing the two ends pins the order of the list; the names between them are not
        // compared here.
        QCOMPARE(tests.first().toList(), QVariantList({QStringLiteral("V8NullCreate"), 10000}));
        QCOMPARE(tests.last().toList(), QVariantList({QStringLiteral("V8ContextEval"), 10000}));
        for (const QVariant& entry : tests)
            QCOMPARE(entry.toList().value(1).toInt(), 10000);
    }

    void everyTestRuns()
    {
        // The names come from the page's own list, so a listed name that RunPerfTest does not know
        // fails here with its "Unknown test" text.
        const QVariantList tests = BrowserTest::eval(m_view, QStringLiteral("GetPerfTests()")).toList();
        for (const QVariant& entry : tests) {
            const QString name = entry.toList().first().toString();
            QVERIFY2(
                outcome(QStringLiteral("RunPerfTest('%1')").arg(name)).startsWith(QStringLiteral("number ")),
                qPrintable(name));
            // NaN and fractions are of type number as well and would pass the check above, so a
            // second run must give a whole number.
            QVERIFY(BrowserTest::eval(m_view, QStringLiteral("Number.isInteger(RunPerfTest('%1'))").arg(name))
                        .toBool());
        }
    }

    void callsAndResults_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<QString>("result");
        QTest::newRow("run without name") << "RunPerfTest()"
                                          << "Error: Invalid function parameters";
        // The number of arguments counts even when the first one is a valid name.
        QTest::newRow("run with two") << "RunPerfTest('V8NullCreate', 2)"
                                      << "Error: Invalid function parameters";
        QTest::newRow("run a number") << "RunPerfTest(3)"
                                      << "Error: Invalid function parameters";
        // Names are matched with their case, and the error repeats the name as given.
        QTest::newRow("run unknown") << "RunPerfTest('v8nullcreate')"
                                     << "Error: Unknown test: v8nullcreate";
        // A missing argument is not taken as 0 or 1, which would give undefined or null.
        QTest::newRow("value without argument") << "PerfTestReturnValue()"
                                                << "number 1";
        QTest::newRow("0") << "PerfTestReturnValue(0)"
                           << "undefined";
        QTest::newRow("1") << "PerfTestReturnValue(1)"
                           << "null";
        QTest::newRow("2") << "PerfTestReturnValue(2)"
                           << "boolean true";
        QTest::newRow("3") << "PerfTestReturnValue(3)"
                           << "number 1";
        QTest::newRow("4") << "PerfTestReturnValue(4)"
                           << "number 1";
        QTest::newRow("5") << "PerfTestReturnValue(5)"
                           << "number 1.234";
        QTest::newRow("6") << "PerfTestReturnValue(6)"
                           << "date true";
        QTest::newRow("7") << "PerfTestReturnValue(7)"
                           << "string Hello, world!";
        QTest::newRow("8") << "PerfTestReturnValue(8)"
                           << "object {}";
        QTest::newRow("9") << "PerfTestReturnValue(9)"
                           << "array 8";
        QTest::newRow("10") << "PerfTestReturnValue(10)"
                            << "Error: Not implemented";
        // Whole numbers outside the known range throw, below it as well as above it, while the
        // arguments in the rows from "text" on give undefined without an error.
        QTest::newRow("11") << "PerfTestReturnValue(11)"
                            << "Error: Not supported";
        QTest::newRow("negative") << "PerfTestReturnValue(-1)"
                                  << "Error: Not supported";
        QTest::newRow("text") << "PerfTestReturnValue('a')"
                              << "undefined";
        QTest::newRow("fraction") << "PerfTestReturnValue(2.5)"
                                  << "undefined";
        // 2147483648 is one more than the largest signed 32-bit integer, so it is treated like a
        // non-integer and not like the unsupported 11.
        QTest::newRow("beyond 32 bits") << "PerfTestReturnValue(2147483648)"
                                        << "undefined";
        QTest::newRow("two arguments") << "PerfTestReturnValue(2, 2)"
                                       << "undefined";
    }

    void callsAndResults()
    {
        QFETCH(QString, call);
        QFETCH(QString, result);
        QCOMPARE(outcome(call), result);
    }

    void membersAreReadOnly()
    {
        // Outside strict mode an assignment to a read-only property is ignored without an error,
        // so the types are read back afterwards.
        QCOMPARE(outcome(QStringLiteral("(function () { window.RunPerfTest = null; window.GetPerfTests = 1;"
                                        " return typeof RunPerfTest + typeof GetPerfTests; })()")),
                 QStringLiteral("string functionfunction"));
        // In strict mode the same assignment throws, and the message is the script engine's own.
        QCOMPARE(
            outcome(QStringLiteral("(function () { 'use strict'; PerfTestReturnValue = null; })()")),
            QStringLiteral(
                "Error: Cannot assign to read only property 'PerfTestReturnValue' of object '#<Window>'"));
    }

    void framesHaveThemToo()
    {
        // The closing 0 makes the script's result a plain number instead of the element that
        // appendChild returns.
        BrowserTest::eval(m_view, QStringLiteral("var f = document.createElement('iframe'); f.id = 'f';"
                                                 " document.body.appendChild(f); 0"));
        // Until the new frame has the function, outcome() returns the error as text, so the
        // comparison can simply be repeated.
        VLO_TRY_COMPARE(
            outcome(QStringLiteral("document.getElementById('f').contentWindow.PerfTestReturnValue(7)")),
            QStringLiteral("string Hello, world!"));
    }
};

VLO_BROWSER_TEST_MAIN(TestPerfBindings)
#include "tst_perfbindings.moc"
