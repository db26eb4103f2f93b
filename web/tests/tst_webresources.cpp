/*
 * Checks that the third-party scripts, styles and licence texts are compiled into the Qt resources
 * and hold the expected content. A table pairs each path with a marker text, and a separate test
 * follows the icon references inside the jQuery UI style sheet.
 */
#include <QFile>
#include <QtTest>

// The pages' libraries reach the resources from the installed npm packages, with their licences.
class TestWebResources : public QObject
{
    Q_OBJECT

private slots:
    void libraries_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("marker");
        // The marker names the exact version, so an update of the package has to be matched here;
        // the same holds for Bootstrap below.
        QTest::newRow("jquery") << ":/lib/jquery.min.js" << QByteArray("jQuery v3.7.1");
        QTest::newRow("jquery ui") << ":/lib/jquery-ui/jquery-ui.min.js" << QByteArray("datepicker");
        QTest::newRow("jquery ui theme")
            << ":/lib/jquery-ui/jquery-ui.min.css" << QByteArray("images/ui-icons_");
        QTest::newRow("date picker texts") << ":/lib/jquery-ui/datepicker-zh-CN.js" << QByteArray("zh-CN");
        QTest::newRow("bootstrap") << ":/lib/bootstrap/css/bootstrap.min.css"
                                   << QByteArray("Bootstrap v3.4.1");
        QTest::newRow("echarts") << ":/lib/echarts.min.js" << QByteArray("echarts");
        QTest::newRow("jquery licence")
            << ":/lib/licenses/jquery.txt" << QByteArray("Permission is hereby granted");
        QTest::newRow("echarts licence") << ":/lib/licenses/echarts.txt" << QByteArray("Apache License");
    }
    void libraries()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, marker);
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // The marker catches an empty or mixed-up file, which merely opening it would not.
        QVERIFY(file.readAll().contains(marker));
    }

    void themeIconsAreBesideTheStyleSheet()
    {
        QFile css(":/lib/jquery-ui/jquery-ui.min.css");
        QVERIFY(css.open(QIODevice::ReadOnly));
        const QByteArray text = css.readAll();
        // Captures the file name without its folder: images/ui-icons_444444_256x240.png yields
        // ui-icons_444444_256x240.png. The middle part is a hexadecimal colour.
        const QRegularExpression icon("images/(ui-icons_[0-9a-f]+_256x240\\.png)");
        auto matches = icon.globalMatch(QString::fromUtf8(text));
        int count = 0;
        while (matches.hasNext()) {
            const QString name = matches.next().captured(1);
            QVERIFY2(QFile::exists(":/lib/jquery-ui/images/" + name), qPrintable(name));
            ++count;
        }
        // Without a match the loop checks nothing, so a changed naming scheme in the style sheet
        // must fail here.
        QVERIFY(count > 0);
    }
};

// Only resource files are read, so no GUI application and no display are needed.
QTEST_GUILESS_MAIN(TestWebResources)
#include "tst_webresources.moc"
