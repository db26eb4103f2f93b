/*
 * Drives document and test paper conversions through VloImageConvert with a shell script as the
 * converter, and checks how its printed lines turn into progress events, end events and verdicts.
 * A case writes the script with setPlan, starts the conversion, lets events run in waitForEnd and
 * compares the strings the ConvertEventLog gathered. init gives each case a fresh folder and puts
 * the paths of the script and of the argument list into the environment, so both steps must come
 * before the start. The page count outlives a conversion, which makes the order of cases matter.
 */
#include "ConvertEventLog.h"
#include "VloAppDir.h"
#include "VloConvertProcess.h"
#include "VloDirMgr.h"
#include "VloImageConvert.h"
#include "VloUtility.h"
#include "VloWait.h"

#include <QtTest>

// Conversions run a stand-in converter, a shell script beside the test, that prints what each
// case's plan says.
class TestImageConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir* m_app = nullptr;

    QString document(const QString& name = QStringLiteral("lesson.pptx"),
                     const QByteArray& content = "slides")
    {
        const QString path = m_app->filePath(name);
        QFile file(path);
        // QVERIFY returns without a value on failure, which does not compile in a function
        // returning QString, so it sits in a lambda. A failed open is recorded, but only the
        // lambda is left and the function runs on.
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        file.write(content);
        return path;
    }
    void setPlan(const QByteArray& script)
    {
        QFile file(m_app->filePath(QStringLiteral("plan.sh")));
        [&] { QVERIFY(file.open(QIODevice::WriteOnly)); }();
        file.write(script);
    }
    QStringList arguments() const
    {
        QFile file(m_app->filePath(QStringLiteral("args.txt")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The number of ends is the total since the log was made, not those still to come: a second
    // conversion on the same log waits for 2.
    static void waitForEnd(const ConvertEventLog& log, int ends = 1)
    {
        VLO_TRY_COMPARE_WITH_TIMEOUT(log.ends, ends, VloWait::kChildWaitMs);
        // Nothing more arrives after the end: the ended process is gone, and what it had queued
        // is delivered here.
        QCoreApplication::sendPostedEvents();
        // Catches an end reported twice. A failure here returns from this helper only, and the
        // case goes on to its own checks.
        QCOMPARE(log.ends, ends);
    }

    // Keeps the debug lines while it lives.
    static QStringList g_debugLines;
    // Installs a handler that files debug messages in g_debugLines and drops the other types. The
    // handler must be a plain function, hence the static list; a second one alive at the same time
    // would clear the first one's lines.
    struct DebugLinesKept
    {
        DebugLinesKept() { g_debugLines.clear(); }
        ~DebugLinesKept() { qInstallMessageHandler(previous); }
        static void keep(QtMsgType type, const QMessageLogContext&, const QString& text)
        {
            if (type == QtDebugMsg)
                g_debugLines << text;
        }
        const QtMessageHandler previous = qInstallMessageHandler(keep);
    };
    // The reads of the converter's output the program logged, of those that may come from it.
    static QStringList reads(const QStringList& parts)
    {
        // The parts are joined so that a read covering two of them is found too: "pa" and the next
        // part read at once give one entry, and the comparison with two separate parts fails.
        const QString output = parts.join(QString());
        QStringList found;
        for (const QString& line : g_debugLines) {
            if (!line.isEmpty() && output.contains(line))
                found << line;
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(
            QFileInfo(QCoreApplication::applicationDirPath() + "/vloConvertSvr/vloConvert").isExecutable());
    }

    void init()
    {
        m_app = new QTemporaryDir;
        QVERIFY(m_app->isValid());
        VloAppDir::setOverride(m_app->path());
        // Comes after the override, so that a directory manager made from here on starts from the
        // new folder and not from the previous case's.
        Singleton<VloDirMgr>::clear();
        qputenv("VLO_FAKE_CONVERT_PLAN", m_app->filePath(QStringLiteral("plan.sh")).toUtf8());
        qputenv("VLO_FAKE_CONVERT_ARGS", m_app->filePath(QStringLiteral("args.txt")).toUtf8());
    }
    void cleanup()
    {
        VloAppDir::setOverride(QString());
        Singleton<VloDirMgr>::clear();
        delete m_app;
        m_app = nullptr;
    }

    // Runs first: the page count is one value for the whole process.
    void indexBeforeAnyPagesCountsZeroInTheFirstConversion()
    {
        QCOMPARE(VloConvertProcess::pageCount(), 0);
        setPlan("printf 'index:1\\r\\nconvert success\\r\\n'\n");
        ConvertEventLog log;
        QString path = document();
        const QString name = getFileMd5(path);
        QVERIFY(VloImageConvert::instance()->converterFile(path));
        waitForEnd(log);
        // Progress events read name, index, page count; end events read name, verdict, and 0 for a
        // document or 1 for a test paper. Here index:1 with no count yet gives 1 0.
        QCOMPARE(log.events, QStringList({"progress " + name + " 1 0", "end " + name + " 0 0"}));
    }

    void documentPagesAreAnnouncedThenTheEnd()
    {
        setPlan("printf 'pages:12\\r\\nindex:1\\r\\nindex:2\\r\\nconvert success\\r\\n'\n");
        ConvertEventLog log;
        QString path = document();
        const QString source = path;
        const QString name = getFileMd5(path);
        QVERIFY(VloImageConvert::instance()->converterFile(path));
        QVERIFY(VloImageConvert::instance()->getNowIsConvert());
        QVERIFY(!VloImageConvert::instance()->getNowIsTestPaperConvert());
        waitForEnd(log);
        QCOMPARE(log.events, QStringList({"progress " + name + " 0 12", "progress " + name + " 1 12",
                                          "progress " + name + " 2 12", "end " + name + " 0 0"}));
        QVERIFY(!VloImageConvert::instance()->getNowIsConvert());

        // The converter gets the document and its conversion folder, named by the MD5.
        const QString folder = VloDirMgr::instance()->getConvertPath() + name + "/";
        QCOMPARE(arguments(), QStringList({source, folder}));
        QVERIFY(QFileInfo(folder).isDir());
    }

    void testPaperAnnouncesOnlyTheEnd()
    {
        setPlan("printf 'pages:12\\r\\nindex:1\\r\\nindex:2\\r\\nconvert success\\r\\n'\n");
        ConvertEventLog log;
        const QString path = document(QStringLiteral("paper.docx"), "questions");
        const QString name = getFileMd5(path);
        QVERIFY(VloImageConvert::instance()->converterTestPaperFile(path));
        QVERIFY(VloImageConvert::instance()->getNowIsTestPaperConvert());
        QVERIFY(!VloImageConvert::instance()->getNowIsConvert());
        waitForEnd(log);
        // The same output gave the document three progress events; here the pages and index lines
        // give none.
        QCOMPARE(log.events, QStringList({"end " + name + " 0 1"}));
        QVERIFY(!VloImageConvert::instance()->getNowIsTestPaperConvert());
        QCOMPARE(arguments(),
                 QStringList({path, VloDirMgr::instance()->getTestPaperConvertPath() + name + "/"}));
        // The page count still changed.
        QCOMPARE(VloConvertProcess::pageCount(), 12);
    }

    void indexBeforePagesCarriesTheLastCount()
    {
        setPlan("printf 'pages:7\\r\\nconvert success\\r\\n'\n");
        ConvertEventLog log;
        QString first = document(QStringLiteral("first.pdf"), "first");
        QVERIFY(VloImageConvert::instance()->converterFile(first));
        waitForEnd(log);

        setPlan("printf 'index:3\\r\\nconvert success\\r\\n'\n");
        QString second = document(QStringLiteral("second.pdf"), "second");
        const QString name = getFileMd5(second);
        QVERIFY(VloImageConvert::instance()->converterFile(second));
        waitForEnd(log, 2);
        // The first run logged two events, progress 0 7 and its end, which mid(2) skips. The
        // second plan prints no pages line, so index:3 is paired with the 7 left behind.
        QCOMPARE(log.events.mid(2), QStringList({"progress " + name + " 3 7", "end " + name + " 0 0"}));
    }

    void verdicts_data()
    {
        // Verdict 0 is success or no output at all, 2 a missing file or a failed COM call, 5
        // anything else. When lines disagree the later one decides, while empty lines and lines
        // with a bar leave the verdict as it was.
        QTest::addColumn<QByteArray>("plan");
        QTest::addColumn<int>("verdict");

        QTest::newRow("success") << QByteArray("printf 'convert success\\r\\n'") << 0;
        QTest::newRow("missing file after success")
            << QByteArray("printf 'convert success\\r\\nSystem.IO.FileNotFoundException: gone\\r\\n'") << 2;
        QTest::newRow("COM failure") << QByteArray(
                                            "printf 'System.Runtime.InteropServices.COMException: x\\r\\n'")
                                     << 2;
        QTest::newRow("queryInterface failure")
            << QByteArray(
                   "printf 'This operation failed because the queryInterface call on the COM component "
                   "for the interface failed\\r\\n'")
            << 2;
        QTest::newRow("other failure") << QByteArray("printf 'Error: the PDF cannot be read\\r\\n'") << 5;
        QTest::newRow("last line decides")
            << QByteArray("printf 'Error: first\\r\\nconvert success\\r\\n'") << 0;
        QTest::newRow("silent converter") << QByteArray("true") << 0;
        QTest::newRow("empty lines skipped") << QByteArray("printf '\\r\\n\\r\\n'") << 0;
        QTest::newRow("line with bar ignored after success")
            << QByteArray("printf 'convert success\\r\\nstep|two\\r\\n'") << 0;
        QTest::newRow("line with bar ignored after failure")
            << QByteArray("printf 'Error: x\\r\\nstep|two\\r\\n'") << 5;
        QTest::newRow("error output at exit") << QByteArray("printf 'boom' >&2") << 5;
        // The text after the last line feed has to be taken in at exit; otherwise "Error: x" would
        // stand and give 5.
        QTest::newRow("last line without line end")
            << QByteArray("printf 'Error: x\\r\\nconvert success'") << 0;
        // The shell kills itself without printing. Output alone would give 0, so the verdict must
        // come from the way the process ended.
        QTest::newRow("crash") << QByteArray("kill -9 $$") << 5;
    }
    void verdicts()
    {
        QFETCH(QByteArray, plan);
        QFETCH(int, verdict);
        setPlan(plan + "\n");
        ConvertEventLog log;
        QString path = document();
        // Failed conversions report no name, so the expected text has two spaces in a row: "end  5
        // 0".
        const QString name = verdict == 0 ? getFileMd5(path) : QString();
        QVERIFY(VloImageConvert::instance()->converterFile(path));
        waitForEnd(log);
        QCOMPARE(log.events, QStringList({QStringLiteral("end %1 %2 0").arg(name).arg(verdict)}));
    }

    void lineSplitAcrossReadsIsOneLine()
    {
        // The converter writes its output in four parts, each cut inside a word, and the next
        // part only once the program has read the one before (the program logs each read): so
        // the program reads the parts one by one, however busy the machine.
        const QString go = m_app->filePath(QStringLiteral("go"));
        // next N polls for the file goN every 0.05 s and gives up after 1200 rounds, about 60 s,
        // so the script ends even when the test stops early. The number stands outside the quotes
        // around the path, where the shell expands $1.
        setPlan("next() { n=0; while [ ! -e '" + go.toUtf8() +
                "'$1 ] && [ $n -lt 1200 ]; do sleep 0.05; n=$((n + 1)); done; }\n"
                "printf 'pa'; next 1; printf 'ges:3\\r\\nind'; next 2; "
                "printf 'ex:1\\r\\nconvert succ'; next 3; printf 'ess\\r\\n'\n");
        const QStringList parts{QStringLiteral("pa"), QStringLiteral("ges:3\r\nind"),
                                QStringLiteral("ex:1\r\nconvert succ"), QStringLiteral("ess\r\n")};
        ConvertEventLog log;
        QString path = document();
        const QString name = getFileMd5(path);
        {
            // Has to be in place before the start, or the first read could be missed.
            const DebugLinesKept kept;
            QVERIFY(VloImageConvert::instance()->converterFile(path));
            // Round 1 waits until the log holds "pa", then creates go1, which lets the script
            // print the second part, and so on. The script waits for go1 to go3; go4 has no
            // reader.
            for (int part = 1; part <= parts.size(); ++part) {
                VLO_TRY_COMPARE_WITH_TIMEOUT(reads(parts), parts.mid(0, part), VloWait::kChildWaitMs);
                QFile(go + QString::number(part)).open(QIODevice::WriteOnly);
            }
        }
        waitForEnd(log);
        QCOMPARE(log.events, QStringList({"progress " + name + " 0 3", "progress " + name + " 1 3",
                                          "end " + name + " 0 0"}));
    }

    void convertedDocumentIsFound()
    {
        setPlan("printf 'convert success\\r\\n'\n");
        QString path = document();
        QString asked = path;
        QVERIFY(!VloImageConvert::instance()->fileIsConvert(asked));
        // fileIsConvert overwrites its argument with the conversion folder, even when the answer
        // is no, so each question needs a fresh copy of the path.
        QCOMPARE(asked, VloDirMgr::instance()->getConvertPath() + getFileMd5(path));

        ConvertEventLog log;
        QVERIFY(VloImageConvert::instance()->converterFile(path));
        waitForEnd(log);
        asked = path;
        QVERIFY(VloImageConvert::instance()->fileIsConvert(asked));
    }

    void bothKindsRunSideBySide()
    {
        // Both converters run this plan; the pause keeps them alive while the two flags are
        // checked. The ends may come in either order, so only their number is compared.
        setPlan("sleep 0.3; printf 'convert success\\r\\n'\n");
        ConvertEventLog log;
        QString doc = document(QStringLiteral("doc.pdf"), "doc");
        QVERIFY(VloImageConvert::instance()->converterFile(doc));
        QVERIFY(VloImageConvert::instance()->converterTestPaperFile(
            document(QStringLiteral("paper.pdf"), "paper")));
        QVERIFY(VloImageConvert::instance()->getNowIsConvert());
        QVERIFY(VloImageConvert::instance()->getNowIsTestPaperConvert());
        waitForEnd(log, 2);
        QVERIFY(!VloImageConvert::instance()->getNowIsConvert());
        QVERIFY(!VloImageConvert::instance()->getNowIsTestPaperConvert());
    }

    void onlyASuccessfulRunDeletesItsProcess()
    {
        // A QPointer turns null when its object is deleted. The failed process is passed on to the
        // success call, which deletes it at once: no events run before the last check.
        QPointer<VloConvertProcess> failed = new VloConvertProcess;
        VloImageConvert::instance()->processRunFail(failed);
        QVERIFY(failed);
        QPointer<VloConvertProcess> done = failed;
        VloImageConvert::instance()->processRunSuccess(done);
        QVERIFY(!done);
    }

    void classifyOutput_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<int>("verdict");
        QTest::newRow("nothing") << QString() << QString() << 0;
        QTest::newRow("success in the first") << "convert success" << QString() << 0;
        QTest::newRow("success in the second") << QString() << "... convert success ..." << 0;
        QTest::newRow("missing file in the second") << QString() << "System.IO.FileNotFoundException" << 2;
        // The search is case-sensitive. Text that matches nothing known gives 5, and a single
        // space is already such text, while two empty strings give 0.
        QTest::newRow("other case is no success") << QString() << "Convert Success" << 5;
        QTest::newRow("other case is no missing file") << QString() << "system.io.filenotfoundexception" << 5;
        QTest::newRow("blank only in the first") << " " << QString() << 5;
    }
    void classifyOutput()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(int, verdict);
        QCOMPARE(VloConvertProcess::classifyOutput(first, second), verdict);
    }
};

QStringList TestImageConvert::g_debugLines;

QTEST_GUILESS_MAIN(TestImageConvert)
#include "tst_syshandle_imageconvert.moc"
