#include "SuiteProgram.h"

#include <QtTest>

// The classroom program started from a folder it cannot write: it says so in a message box and
// ends when the teacher closes it, instead of running a lesson that stores nothing, and it
// leaves the folder as it was.
class TestReadOnlyFolder : public QObject
{
    Q_OBJECT

    SuiteProgram m_program;

    static QStringList entries(const QString& folder)
    {
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void initTestCase()
    {
        if (!m_program.canRun())
            QSKIP("xdotool is not installed");
    }

    void readOnlyFolderAtStart()
    {
        QVERIFY(m_program.copy());
        const QStringList before = entries(m_program.folder());
        VloStartedProgram program;
        m_program.startReadOnly(program);
        const SuiteProgram::Window box = m_program.waitForWindow(SuiteProgram::kMessageBox);
        QVERIFY2(!box.id.isEmpty(), "no message about the folder showed");
        QVERIFY(m_program.windows().size() == 1); // no class choice, no board
        QVERIFY2(VloScreenShots::waitUntilSettled(box.geometry, VloWait::kChildWaitMs),
                 "the message was not drawn");
        m_program.screenshot(QStringLiteral("read-only-folder"));
        m_program.click(box.geometry.center() + SuiteProgram::kMessageOk);
        // The program cannot work without its folder: it ends with 1.
        program.expectExitCode(1);
        VLO_VERIFY_ENDS(program);
        QFile::setPermissions(m_program.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(entries(m_program.folder()), before);
    }
};

QTEST_MAIN(TestReadOnlyFolder)
#include "tst_readonlyfolder.moc"
