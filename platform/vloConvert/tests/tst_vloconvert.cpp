#include "OfficePdfExporter.h"
#include "VloProcStat.h"
#include "VloStartedProgram.h"
#include "VloWait.h"

#include <QtTest>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>

// Runs the converter program as the classroom program does and reads its report.
class TestVloConvert : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    struct Run
    {
        QByteArray out;
        int exitCode = -1;
    };

    Run convert(const QString& source, const QString& outDir, const QProcessEnvironment& env)
    {
        // The exit code is the caller's to check; a crash fails the test.
        VloStartedProgram process;
        process.expectAnyExitCode();
        process.setProcessEnvironment(env);
        process.start(QStringLiteral(VLO_CONVERT_PROGRAM), {source, outDir});
        [&] { VLO_VERIFY_ENDS_WITH_TIMEOUT(process, VloWait::kOfficeWaitMs); }();
        return {process.readAllStandardOutput(), process.exitCode()};
    }
    Run convert(const QString& source, const QString& outDir)
    {
        return convert(source, outDir, QProcessEnvironment::systemEnvironment());
    }

    static QStringList lines(const QByteArray& out)
    {
        [&] { QVERIFY2(out.endsWith("\r\n"), out.constData()); }();
        QStringList result = QString::fromUtf8(out).split(QStringLiteral("\r\n"));
        result.removeLast();
        return result;
    }

    void verifyPages(const QString& outDir, int count)
    {
        const QStringList names = QDir(outDir).entryList(QDir::Files, QDir::Name);
        QCOMPARE(names.size(), count);
        for (int page = 1; page <= count; ++page) {
            QImage image(outDir + QStringLiteral("/%1.jpg").arg(page));
            QVERIFY2(!image.isNull(), qPrintable(QString::number(page)));
            QVERIFY(image.height() > image.width());
            QVERIFY(image.width() > 1000);
        }
    }

    QString makePdf(const QString& name, int pages)
    {
        const QString path = m_dir.filePath(name);
        QPdfWriter writer(path);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int page = 1; page <= pages; ++page) {
            if (page > 1)
                writer.newPage();
            painter.setFont(QFont(QStringLiteral("Sans"), 48));
            painter.drawText(QRect(0, 0, painter.device()->width(), painter.device()->height() / 2),
                             Qt::AlignCenter, QStringLiteral("Page %1").arg(page));
        }
        return path;
    }

    QString writeFile(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        [&] {
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }();
        return path;
    }

    // A three-page text document LibreOffice opens: hard page breaks between the pages.
    QString makeRtf(const QString& name)
    {
        return writeFile(name, "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}\\fs48 "
                               "Page one\\page Page two\\page Page three\\par}");
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void pdfPagesAreRenderedAndAnnouncedInOrder()
    {
        const QString outDir = m_dir.filePath(QStringLiteral("out-pdf"));
        const Run run = convert(makePdf(QStringLiteral("three.pdf"), 3), outDir);
        QCOMPARE(lines(run.out),
                 QStringList({"pages:3", "index:1", "index:2", "index:3", "convert success"}));
        QCOMPARE(run.exitCode, 0);
        verifyPages(outDir, 3);
    }

    void officeDocumentGoesThroughLibreOffice()
    {
        const QString outDir = m_dir.filePath(QStringLiteral("out-rtf"));
        const Run run = convert(makeRtf(QStringLiteral("three.rtf")), outDir);
        QCOMPARE(lines(run.out),
                 QStringList({"pages:3", "index:1", "index:2", "index:3", "convert success"}));
        verifyPages(outDir, 3);
    }

    // Error texts decide the caller's verdict: the two exception names sort as "missing", any
    // other text as a plain failure. None may hold the words the caller reads as progress,
    // whatever the document's name.
    void failuresAreOneErrorLine_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("office");
        QTest::addColumn<QString>("expectedStart");

        const QString missing = m_dir.filePath(QStringLiteral("index pages | missing.docx"));
        QTest::newRow("missing document") << missing << QString() << "System.IO.FileNotFoundException: ";
        const QString rtf = makeRtf(QStringLiteral("index pages | doc.rtf"));
        QTest::newRow("no LibreOffice") << rtf << m_dir.filePath(QStringLiteral("no-such-office"))
                                        << "System.Runtime.InteropServices.COMException: ";
        QTest::newRow("relative office path") << rtf << "soffice"
                                              << "System.Runtime.InteropServices.COMException: ";
        QTest::newRow("LibreOffice fails") << rtf << "/bin/false"
                                           << "Error: ";
        QTest::newRow("broken PDF") << writeFile(QStringLiteral("index pages | broken.pdf"),
                                                 "%PDF-1.4 nonsense")
                                    << QString() << "Error: ";
    }
    void failuresAreOneErrorLine()
    {
        QFETCH(QString, source);
        QFETCH(QString, office);
        QFETCH(QString, expectedStart);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!office.isEmpty())
            env.insert(QStringLiteral("VLO_CONVERT_OFFICE"), office);
        const QString outDir = m_dir.filePath(QStringLiteral("out-fail"));
        const Run run = convert(source, outDir, env);
        const QStringList report = lines(run.out);
        QCOMPARE(report.size(), 1);
        QVERIFY2(report.first().startsWith(expectedStart), qPrintable(report.first()));
        QVERIFY(!report.first().contains(QLatin1String("index")));
        QVERIFY(!report.first().contains(QLatin1String("pages")));
        QVERIFY(!report.first().contains(QLatin1Char('|')));
        QVERIFY(!report.first().contains(QLatin1String("convert success")));
        QVERIFY(run.exitCode != 0);
        QVERIFY(QDir(outDir).entryList(QDir::Files).isEmpty());
    }

    void wrongArgumentCountIsAnError()
    {
        VloStartedProgram process;
        process.expectAnyExitCode();
        process.start(QStringLiteral(VLO_CONVERT_PROGRAM), {m_dir.path()});
        VLO_VERIFY_ENDS(process);
        const QStringList report = lines(process.readAllStandardOutput());
        QCOMPARE(report.size(), 1);
        QVERIFY(report.first().startsWith(QLatin1String("Error: ")));
    }

    // The office program is a launcher that runs the office as its own child; a run that hangs
    // must end both, not leave the child working on.
    void hangingOfficeEndsWithEveryProcessItStarted()
    {
        QTemporaryDir work;
        QVERIFY(work.isValid());
        const QString childPid = work.filePath(QStringLiteral("child.pid"));
        const QString office =
            writeFile(QStringLiteral("hanging-office.sh"),
                      "#!/bin/sh\nsleep 600 &\necho $! > '" + childPid.toUtf8() + "'\nwait\n");
        QVERIFY(QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        qputenv("VLO_CONVERT_OFFICE", office.toUtf8());
        QString pdf;
        // Long enough for a busy machine to run the script as far as its wait.
        const OfficePdfExporter::Result result =
            OfficePdfExporter(3000).exportPdf(makeRtf(QStringLiteral("slow.rtf")), work.path(), pdf);
        qunsetenv("VLO_CONVERT_OFFICE");
        QCOMPARE(result, OfficePdfExporter::Result::Failed);

        QFile pidFile(childPid);
        QVERIFY2(pidFile.open(QIODevice::ReadOnly),
                 "the office script was ended before it started its child");
        const qint64 child = pidFile.readAll().trimmed().toLongLong();
        QVERIFY(child > 0);
        VLO_TRY_VERIFY_WITH_TIMEOUT(!isRunning(child), VloWait::kChildWaitMs);
    }

private:
    // Running, as opposed to gone or ended and not yet reaped.
    static bool isRunning(qint64 pid)
    {
        const QByteArray state = VloProcStat::fields(QStringLiteral("/proc/%1/stat").arg(pid)).value(0);
        return !state.isEmpty() && state != "Z";
    }
};

QTEST_MAIN(TestVloConvert)
#include "tst_vloconvert.moc"
