#include "VloAppDir.h"
#include "VloLanguage.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

// The `Language` setting chooses between the Chinese translation of the program and of every
// library it links, and the English texts of the code.
class tst_VloLanguage : public QObject
{
    Q_OBJECT

private slots:
    void languageSettingChoosesTheTranslation_data();
    void languageSettingChoosesTheTranslation();
};

void tst_VloLanguage::languageSettingChoosesTheTranslation_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("chinese");
    QTest::newRow("no settings file") << QByteArray() << true;
    QTest::newRow("key missing") << QByteArray("[General]\nStuList=1\n") << true;
    QTest::newRow("0") << QByteArray("[General]\nLanguage=0\n") << true;
    QTest::newRow("empty") << QByteArray("[General]\nLanguage=\n") << true;
    QTest::newRow("not a number") << QByteArray("[General]\nLanguage=abc\n") << true;
    QTest::newRow("1") << QByteArray("[General]\nLanguage=1\n") << false;
    QTest::newRow("2") << QByteArray("[General]\nLanguage=2\n") << false;
}

void tst_VloLanguage::languageSettingChoosesTheTranslation()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, chinese);
    QTemporaryDir dir;
    VloAppDir::setOverride(dir.path());
    if (!ini.isNull()) {
        QFile file(dir.path() + "/vellopen.ini");
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini);
    }
    QCOMPARE(VloLanguage::chineseWanted(), chinese);
    const QList<QTranslator*> installed = VloLanguage::install(QCoreApplication::instance());

    struct Text
    {
        const char* context;
        const char* source;
        const char* chinese;
    };
    // The program's own, one of a library's, the one the tips take from the program, the
    // board's tip for strokes not stored, and Qt's own in the file dialog and the message boxes.
    const Text texts[] = {
        {"MainUI", "do you want to quit?", "确定要退出吗？"},
        {"VloClassSetWidget", "GoClass", "上课"},
        {"VloSysTipWidget", ", total pages ", "，总页数 "},
        {"VloTrailFailureTip", "strokes cannot be saved: the disk is full", "笔迹无法保存：磁盘已满"},
        {"VloTrailFailureTip", "strokes cannot be saved: the lesson store cannot be written",
         "笔迹无法保存：课堂数据无法写入"},
        {"QFileDialog", "Look in:", "查找范围："},
        {"QFileDialog", "Files of type:", "文件类型："},
        {"QPlatformTheme", "Cancel", "取消"},
    };
    for (const Text& text : texts) {
        const QString shown = QCoreApplication::translate(text.context, text.source);
        QCOMPARE(shown, QString::fromUtf8(chinese ? text.chinese : text.source));
    }
    if (chinese) {
        // The program's file, each linked library's and Qt's.
        QVERIFY(installed.size() >= 6);
        for (QTranslator* translator : installed)
            QVERIFY2(!translator->isEmpty(), qPrintable(translator->filePath()));
    } else {
        QVERIFY(installed.isEmpty());
    }
    for (QTranslator* translator : installed) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

QTEST_MAIN(tst_VloLanguage)
#include "tst_VloLanguage.moc"
