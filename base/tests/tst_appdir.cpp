/*
 * Checks that the application folder reads the same before and after the application object
 * exists. main takes the early value and passes it to the test object, which compares it with Qt's
 * own answer.
 */
#include "VloAppDir.h"

#include <QtTest>

// The application folder is asked for before the application object exists and after.
class TestAppDir : public QObject
{
    Q_OBJECT

public:
    explicit TestAppDir(const QString& beforeApplication) : m_beforeApplication(beforeApplication) {}

private slots:
    void executableFolderWithAndWithoutApplication()
    {
        const QString folder = QCoreApplication::applicationDirPath();
        QVERIFY(!folder.isEmpty());
        QCOMPARE(m_beforeApplication, folder);
        QCOMPARE(VloAppDir::path(), folder);
    }

private:
    const QString m_beforeApplication;
};

int main(int argc, char** argv)
{
    // Has to come before app is built, because the early answer is what the test compares.
    const QString beforeApplication = VloAppDir::path();
    QCoreApplication app(argc, argv);
    TestAppDir test(beforeApplication);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_appdir.moc"
