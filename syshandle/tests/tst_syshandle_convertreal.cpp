/*
 * Sends a small three-page document through the whole conversion and checks both the reported
 * events and the pictures on disk. The conversion runs on after converterFile returns, so the test
 * waits for the end event before it looks at any result.
 */
#include "ConvertEventLog.h"
#include "VloAppDir.h"
#include "VloDirMgr.h"
#include "VloImageConvert.h"
#include "VloUtility.h"
#include "VloWait.h"

#include <QtTest>

#include <QImage>

// Converts with the real converter program (linked beside the test), through LibreOffice.
class TestConvertReal : public QObject
{
    Q_OBJECT

    QTemporaryDir m_app;

private slots:
    void initTestCase()
    {
        QVERIFY(m_app.isValid());
        VloAppDir::setOverride(m_app.path());
    }
    void cleanupTestCase() { VloAppDir::setOverride(QString()); }

    void threePageDocumentBecomesThreePictures()
    {
        // Hard page breaks between three pages, in a format LibreOffice opens.
        QString path = m_app.filePath(QStringLiteral("three pages.rtf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Sans;}}\\fs48 Page one\\page Page two\\page Page "
                   "three\\par}");
        file.close();
        // Taken after the file is closed, so the hash covers the full text. The events and the
        // output folder both carry this name.
        const QString name = getFileMd5(path);

        // Created before the conversion starts, so that the first progress event is not missed.
        ConvertEventLog log;
        QVERIFY(VloImageConvert::instance()->converterFile(path));
        VLO_TRY_COMPARE_WITH_TIMEOUT(log.ends, 1, VloWait::kOfficeWaitMs);
        // Progress runs from 0 to 3 of 3 pages, followed by a single end event.
        QCOMPARE(log.events, QStringList({"progress " + name + " 0 3", "progress " + name + " 1 3",
                                          "progress " + name + " 2 3", "progress " + name + " 3 3",
                                          "end " + name + " 0 0"}));

        const QString folder = VloDirMgr::instance()->getConvertPath() + name;
        QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), QStringList({"1.jpg", "2.jpg", "3.jpg"}));
        // Loading each picture shows that it is a readable image and not just a file with the
        // right name.
        for (const char* picture : {"1.jpg", "2.jpg", "3.jpg"})
            QVERIFY(!QImage(folder + "/" + QLatin1String(picture)).isNull());
    }
};

QTEST_GUILESS_MAIN(TestConvertReal)
#include "tst_syshandle_convertreal.moc"
