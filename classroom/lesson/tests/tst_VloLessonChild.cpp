#include "Action.h"
#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "FakeChildFolder.h"
#include "MainUI.h"
#include "VloClassMainWindow.h"
#include "VloDirMgr.h"
#include "VloHandle.h"
#include "VloImageConvert.h"
#include "VloInteractionModeControl.h"
#include "VloInteractionProcessWidget.h"
#include "VloModalAnswer.h"
#include "VloRightBar.h"
#include "VloSysTipWidget.h"
#include "VloWait.h"

#include <QAction>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

// The lesson window with a scripted stand-in of the interaction program as its child: what the
// teacher does reaches the child's standard input, and what the child reports reaches the
// lesson. The stand-in is linked as "Interaction" into the application folder; without a window
// system its window is never found, so the panel itself is left to the tests under X.
class tst_VloLessonChild : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void classAndStatusReachTheirSides();
    void writeAndVoteNeedAGateway_data();
    void writeAndVoteNeedAGateway();
    void writeAndVoteReachTheChild_data();
    void writeAndVoteReachTheChild();
    void exitPreviewTellsTheChild();
    void testPaperIsConvertedForTheChild();
    void settingsDialogShowsAndSetsTheReceiver();
    void crashedChildHidesThePanelWithATip();
    void exitEndsARoundFirst();
    void exitEndsTheChild_data();
    void exitEndsTheChild();

private:
    // Builds the lesson with a child that plays `script` (see the stand-in's own description)
    // once it has the class, which the program sends after the class choice.
    void startLesson(const QStringList& script);
    // The class choice: the lesson gets class 7 and its subject.
    void chooseClass();
    // What the child read after the class.
    QByteArray commands() const;
    static QStringList tipTexts();

    FakeChildFolder m_child{{}};
    MainUI* m_ui = nullptr;
    VloClassMainWindow* m_lesson = nullptr;
};

namespace {
const char kLoadingTip[] =
    "The student canvas window is still loading. Please click the Student button later";
const char kClassCommand[] = "vlo_cilf-7-Maths";
const char kFailedTip[] = "Student window loading failed, please click the student button to try again";

// Clicks the right bar's Write or Vote button as the teacher does.
void clickRightBar(VloClassMainWindow* lesson, bool write)
{
    auto* bar = lesson->findChild<VloRightBar*>();
    QVERIFY(bar);
    auto* button = bar->findChild<QPushButton*>(write ? "pushButtonWrite" : "pushButtonVote");
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
}
} // namespace

void tst_VloLessonChild::initTestCase()
{
    QVERIFY(!m_child.path().isEmpty());
    QCOMPARE(initVloHandle(), 0);
}

void tst_VloLessonChild::cleanupTestCase()
{
    uninitVloHandle();
}

void tst_VloLessonChild::cleanup()
{
    // The host ends a child that still runs.
    delete m_ui;
    m_ui = nullptr;
    m_lesson = nullptr;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        delete tip;
}

void tst_VloLessonChild::startLesson(const QStringList& script)
{
    QVERIFY(m_child.setScript(QStringList{"wait vlo_cilf"} + script));
    m_ui = new MainUI;
    m_lesson = m_ui->lessonWindow();
    m_ui->resize(1280, 800);
    m_ui->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ui));
    QVERIFY(m_lesson->interactionHost()->isChildRunning());
    QVERIFY(m_child.waitForLine("start args 1"));
}

void tst_VloLessonChild::chooseClass()
{
    m_ui->setClassInfo(7, "Maths");
    VLO_TRY_VERIFY_WITH_TIMEOUT(m_child.reads().join().startsWith(kClassCommand), FakeChildFolder::kWaitMs);
}

QByteArray tst_VloLessonChild::commands() const
{
    const QByteArray input = m_child.reads().join();
    return input.startsWith(kClassCommand) ? input.mid(int(strlen(kClassCommand))) : "<no class> " + input;
}

QStringList tst_VloLessonChild::tipTexts()
{
    QStringList texts;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        texts << (tip->kind() == 1 ? "red: " : "white: ") + tip->text();
    return texts;
}

void tst_VloLessonChild::classAndStatusReachTheirSides()
{
    startLesson({"write vlo_gatewaystatus-3", "sleep 60000"});
    auto* label = m_lesson->findChild<QLabel*>("m_pStatusLabel");
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), QPixmap(":/images/disconnected.png").toImage());

    // The chosen class goes to the child; the child then reports write mode.
    m_ui->setClassInfo(0, "Maths - Algebra");
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_child.reads().join(), QByteArray("vlo_cilf-0-Maths - Algebra"),
                                 FakeChildFolder::kWaitMs);
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 3, FakeChildFolder::kWaitMs);
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), QPixmap(":/images/write_model.png").toImage());
}

void tst_VloLessonChild::writeAndVoteNeedAGateway_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("write");
    QTest::newRow("no receiver, write") << "vlo_ocrw-0" << -1 << true;
    QTest::newRow("no receiver, vote") << "vlo_ocrw-0" << -1 << false;
    QTest::newRow("device information only, write") << "vlo_devinfo-1-2-3-4-5-6-7" << 0 << true;
    QTest::newRow("device information only, vote") << "vlo_devinfo-1-2-3-4-5-6-7" << 0 << false;
}

void tst_VloLessonChild::writeAndVoteNeedAGateway()
{
    QFETCH(QString, event);
    QFETCH(int, state);
    QFETCH(bool, write);
    startLesson({"write " + event, "sleep 60000"});
    QSignalSpy choice(m_lesson->interactionHost(), &VloInteractionProcessWidget::sigShowChoiseResult);
    QSignalSpy info(m_lesson->interactionHost(), &VloInteractionProcessWidget::sigDeviceInfo);
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(choice.count() + info.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(m_lesson->interactionState(), state);

    QString text;
    VloModalAnswer answer(VloModalAnswer::inspectThen(
        [&text](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("tiplabel"))
                text = label->text();
        },
        VloModalAnswer::clickButton("okBtn")));
    clickRightBar(m_lesson, write);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(text, QStringLiteral("please insert gateway"));
    // Anything the refused click wrote reaches the child before this marker: once the child has
    // read it, its reads show what the click wrote.
    m_lesson->interactionHost()->writeCommand(QStringLiteral("marker"));
    VLO_TRY_VERIFY_WITH_TIMEOUT(commands().endsWith("marker"), FakeChildFolder::kWaitMs);
    QCOMPARE(commands(), QByteArray("marker"));
    QVERIFY(m_lesson->interactionHost()->isHidden());
    QCOMPARE(tipTexts(), QStringList());
}

void tst_VloLessonChild::writeAndVoteReachTheChild_data()
{
    QTest::addColumn<bool>("write");
    QTest::addColumn<QByteArray>("command");
    QTest::newRow("write") << true << QByteArray("vlo_sgwwm");
    QTest::newRow("vote") << false << QByteArray("vlo_sgvm");
}

void tst_VloLessonChild::writeAndVoteReachTheChild()
{
    QFETCH(bool, write);
    QFETCH(QByteArray, command);
    startLesson({"write vlo_gatewaystatus-1", "sleep 60000"});
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 1, FakeChildFolder::kWaitMs);
    clickRightBar(m_lesson, write);
    // Without a window system the child's window is never found: the teacher is asked to wait.
    // The click itself may start the removal countdown of an earlier tip, which takes this one
    // along 1500 ms later: it is read at once.
    QCOMPARE(tipTexts(), QStringList{QString("white: ") + kLoadingTip});
    VLO_TRY_COMPARE_WITH_TIMEOUT(commands(), command, FakeChildFolder::kWaitMs);
    QVERIFY(m_lesson->interactionHost()->isHidden());
}

void tst_VloLessonChild::exitPreviewTellsTheChild()
{
    startLesson({"sleep 60000"});
    chooseClass();
    CVelloToolBar* bar = m_lesson->toolBar();
    auto visibleButtons = [bar] {
        QList<QPushButton*> visible;
        for (QPushButton* button : bar->findChildren<QPushButton*>()) {
            if (button->isVisible())
                visible << button;
        }
        return visible;
    };
    const int normal = visibleButtons().size();
    // The preview shows the exit-preview button alone.
    bar->toolButtonShowMode(false);
    QCOMPARE(visibleButtons().size(), 1);
    QTest::mouseClick(visibleButtons().first(), Qt::LeftButton);
    VLO_TRY_COMPARE_WITH_TIMEOUT(commands(), QByteArray("vlo_ecpvm"), FakeChildFolder::kWaitMs);
    QCOMPARE(visibleButtons().size(), normal);
}

void tst_VloLessonChild::testPaperIsConvertedForTheChild()
{
    // The stand-in converter beside this test copies these pictures once "go" exists.
    QDir(m_child.path()).mkpath("pages");
    for (int page = 1; page <= 2; ++page) {
        QImage picture(200, 150, QImage::Format_RGB32);
        picture.fill(page == 1 ? Qt::red : Qt::blue);
        QVERIFY(picture.save(m_child.filePath(QString("pages/%1.jpg").arg(page))));
    }
    qputenv("VLO_FAKE_CONVERT_PAGES", m_child.filePath("pages").toUtf8());
    qputenv("VLO_FAKE_CONVERT_GO", m_child.filePath("go").toUtf8());
    QFile go(m_child.filePath("go"));
    QVERIFY(go.open(QIODevice::WriteOnly));
    go.close();
    // A path with "-" in it: the child's request carries it whole.
    const QString paper = m_child.filePath("test-paper 1.pdf");
    QFile file(paper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("%PDF-1.4 paper");
    file.close();

    startLesson({"write vlo_convertfile-" + paper, "sleep 60000"});
    QSignalSpy requests(m_lesson->interactionHost(), &VloInteractionProcessWidget::sigConverfile);
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(requests.count(), 1, FakeChildFolder::kWaitMs);
    QCOMPARE(requests.first().first().toString(), paper);
    // The finished tip goes 1500 ms after the conversion ends: look for it while it shows.
    VLO_TRY_VERIFY2(tipTexts().contains("white: convert success"), qPrintable(tipTexts().join('|')));
    VLO_TRY_VERIFY(commands().startsWith("vlo_convertfile-"));
    const QString folder = QString::fromUtf8(commands().mid(int(strlen("vlo_convertfile-"))));
    QVERIFY2(folder.startsWith(VloDirMgr::instance()->getTestPaperConvertPath()), qPrintable(folder));
    QVERIFY(QFile::exists(folder + "/1.jpg"));
    QVERIFY(QFile::exists(folder + "/2.jpg"));
    QVERIFY(!VloImageConvert::instance()->getNowIsTestPaperConvert());
}

void tst_VloLessonChild::settingsDialogShowsAndSetsTheReceiver()
{
    // The child reports a receiver with its numbers 4, 5, 6 and firmware 10.9.8.7.
    startLesson({"write vlo_devinfo-4-5-6-7-8-9-10", "sleep 60000"});
    QSignalSpy info(m_lesson->interactionHost(), &VloInteractionProcessWidget::sigDeviceInfo);
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(info.count(), 1, FakeChildFolder::kWaitMs);

    QStringList fields;
    QString failure;
    VloModalAnswer answer(VloModalAnswer::inspectThen(
        [&](QWidget* dialog) {
            const QList<QLineEdit*> edits = dialog->findChildren<QLineEdit*>();
            for (QLineEdit* edit : edits)
                fields << edit->text();
            for (QLabel* label : dialog->findChildren<QLabel*>()) {
                if (label->text() == "10.9.8.7")
                    fields << label->text();
            }
            // The teacher switches the student list and saves a new class number.
            QAbstractButton* full = VloModalAnswer::findButton(dialog, "fullScreen");
            QAbstractButton* half = VloModalAnswer::findButton(dialog, "halfScreen");
            QAbstractButton* edit = VloModalAnswer::findButton(dialog, "Edit");
            if (!full || !half || !edit || edits.size() != 2) {
                failure = "controls missing";
                return;
            }
            QTest::mouseClick(full->isChecked() ? half : full, Qt::LeftButton);
            QTest::mouseClick(edit, Qt::LeftButton);
            edits.first()->setText("12");
            QAbstractButton* save = VloModalAnswer::findButton(dialog, "Save");
            if (!save) {
                failure = "no save button";
                return;
            }
            QTest::mouseClick(save, Qt::LeftButton);
        },
        VloModalAnswer::closeWindow()));
    Action(ACTION_SYSTEM_SET)->trigger();
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(fields, (QStringList{"5", "6", "10.9.8.7"}));
    VLO_TRY_VERIFY_WITH_TIMEOUT(commands().contains("vlo_devcfg-4-12-6"), FakeChildFolder::kWaitMs);
    QVERIFY2(QRegularExpression("^vlo_stulist-[01]vlo_devcfg-4-12-6$").match(QString(commands())).hasMatch(),
             commands().constData());
    // The dialog is gone with its connections.
    QVERIFY(!QApplication::activeModalWidget());
}

void tst_VloLessonChild::crashedChildHidesThePanelWithATip()
{
    startLesson({"write vlo_gatewaystatus-3", "wait crash-now", "crash"});
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 3, FakeChildFolder::kWaitMs);
    VloInteractionProcessWidget* host = m_lesson->interactionHost();
    host->show();
    host->writeCommand("crash-now");
    VLO_TRY_VERIFY_WITH_TIMEOUT(!host->isChildRunning(), FakeChildFolder::kWaitMs);
    VLO_TRY_VERIFY_WITH_TIMEOUT(host->isHidden(), FakeChildFolder::kWaitMs);
    QCOMPARE(tipTexts(), QStringList{QString("red: ") + kFailedTip});
    // The round is over: exit asks its question again.
    QCOMPARE(m_lesson->interactionState(), 1);
    QVERIFY(m_lesson->checkModeBeforeExit());
}

void tst_VloLessonChild::exitEndsARoundFirst()
{
    startLesson({"write vlo_gatewaystatus-3", "sleep 60000"});
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 3, FakeChildFolder::kWaitMs);
    QSignalSpy rename(m_lesson->interactionHost(), &VloInteractionProcessWidget::sigRename);
    // The naming dialog of the write round, kept open until the teacher answers it.
    VloModalAnswer naming(VloModalAnswer::clickButton("pushButtonRetain"));
    emit m_lesson->toolBar()->sigClickedExit();
    QVERIFY2(naming.done(), qPrintable(naming.failure()));
    // The write round is named first; the program and its child stay.
    QCOMPARE(rename.count(), 1);
    QCOMPARE(rename.first().first().toBool(), true);
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(m_ui->isVisible());
    QVERIFY(m_lesson->interactionHost()->isChildRunning());
}

void tst_VloLessonChild::exitEndsTheChild_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("quits");
    QTest::newRow("ok") << int(QMessageBox::Ok) << true;
    QTest::newRow("cancel") << int(QMessageBox::Cancel) << false;
}

void tst_VloLessonChild::exitEndsTheChild()
{
    QFETCH(int, answer);
    QFETCH(bool, quits);
    startLesson({"write vlo_gatewaystatus-1", "sleep 60000"});
    chooseClass();
    VLO_TRY_COMPARE_WITH_TIMEOUT(m_lesson->interactionState(), 1, FakeChildFolder::kWaitMs);
    QString text;
    VloModalAnswer question(VloModalAnswer::inspectThen(
        [&text](QWidget* box) {
            if (auto* label = box->findChild<QLabel*>("tiplabel"))
                text = label->text();
        },
        VloModalAnswer::clickButton(answer == QMessageBox::Ok ? "okBtn" : "cancelBtn")));
    emit m_lesson->toolBar()->sigClickedExit();
    QVERIFY2(question.done(), qPrintable(question.failure()));
    QCOMPARE(text, QString("do you want to quit?"));
    // A close ends once the trail-save thread has reported its end.
    VLO_TRY_COMPARE(m_ui->isVisible(), !quits);
    QCOMPARE(m_lesson->interactionHost()->isChildRunning(), !quits);
    if (quits) {
        // Ended on request, not lost: no tip but the one that says the lesson is closing, and
        // its end no longer reaches the lesson.
        QVERIFY(m_child.log().contains("term") || m_child.log().contains("close"));
        QCOMPARE(tipTexts(), QStringList{"white: The lesson is closing, please wait"});
        VloInteractionProcessWidget* host = m_lesson->interactionHost();
        host->show();
        emit host->sigProcessExit();
        QVERIFY(!host->isHidden());
    }
}

QTEST_MAIN(tst_VloLessonChild)
#include "tst_VloLessonChild.moc"
