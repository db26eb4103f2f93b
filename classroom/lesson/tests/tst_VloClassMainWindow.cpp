#include "BrowerWidget.h"
#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "KeyedDatabase.h"
#include "MainUI.h"
#include "ScreenDrawControlWidget.h"
#include "ScreenDrawWidget.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloBoardStroke.h"
#include "VloClass.h"
#include "VloClassMainWindow.h"
#include "VloDocumentPages.h"
#include "VloHandle.h"
#include "VloImageConvert.h"
#include "VloInteractionProcessWidget.h"
#include "VloLeftBar.h"
#include "VloLog.h"
#include "VloNotify.h"
#include "VloRandDlg.h"
#include "VloRightBar.h"
#include "VloStorageDefine.h"
#include "VloSysTipWidget.h"
#include "VloTestLog.h"
#include "VloTimerDlg.h"
#include "VloWait.h"

#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <set>
#include <thread>

// The lesson window and MainUI over real services in a temporary application folder.
class tst_VloClassMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void temporaryClassHolds60Students_data();
    void temporaryClassHolds60Students();
    void toolBarRowsSetTheCanvas_data();
    void toolBarRowsSetTheCanvas();
    void sideRows_data();
    void sideRows();
    void statusIconFollowsTheInteractionState_data();
    void statusIconFollowsTheInteractionState();
    void zoomScalesTheInitialSizeAndCentres_data();
    void zoomScalesTheInitialSizeAndCentres();
    void resizeLaysOutTheBars();
    void drawnStrokeIsStoredOnItsPage();
    void exitAsksUnlessARoundRuns_data();
    void exitAsksUnlessARoundRuns();
    void everyExitEmptiesTheTrailsTable_data();
    void everyExitEmptiesTheTrailsTable();
    void aRecordOnItsWayOutlivesTheWindow();
    void screenDrawingLeavesAndRestoresTheBoard();
    void writeWithoutTheChildProgramShowsTheFailure();
    void closeWaitsForTheSaveThreadWithoutFreezing_data();
    void closeWaitsForTheSaveThreadWithoutFreezing();

private:
    // Answers the next modal dialog with the code once it shows; records its class name.
    void answerNextDialog(int code);
    std::vector<tagTrails> storedTrails(int page);

    QTemporaryDir m_appDir;
    MainUI* m_ui = nullptr;
    VloClassMainWindow* m_lesson = nullptr;
    QString m_dialogClass;
};

void tst_VloClassMainWindow::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    VloAppDir::setOverride(m_appDir.path());
    QCOMPARE(initVloHandle(), 0);
}

void tst_VloClassMainWindow::cleanupTestCase()
{
    uninitVloHandle();
}

void tst_VloClassMainWindow::init()
{
    m_ui = new MainUI;
    m_lesson = m_ui->lessonWindow();
    m_ui->resize(1280, 800);
    m_ui->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_ui));
}

void tst_VloClassMainWindow::cleanup()
{
    delete m_ui;
    m_ui = nullptr;
    m_lesson = nullptr;
}

void tst_VloClassMainWindow::answerNextDialog(int code)
{
    m_dialogClass.clear();
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, poll, code] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            // The kit's message box has no meta-object of its own.
            m_dialogClass = dynamic_cast<CVloMessagebox*>(dialog)
                                ? QStringLiteral("CVloMessagebox")
                                : QString::fromLatin1(dialog->metaObject()->className());
            dialog->done(code);
            poll->deleteLater();
        }
    });
    poll->start(20);
}

std::vector<tagTrails> tst_VloClassMainWindow::storedTrails(int page)
{
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, page);
    return trails;
}

void tst_VloClassMainWindow::temporaryClassHolds60Students_data()
{
    QTest::addColumn<int>("classId");
    QTest::newRow("temporary class chosen") << 0;
    QTest::newRow("a stored class chosen") << 7;
}

void tst_VloClassMainWindow::temporaryClassHolds60Students()
{
    QFETCH(int, classId);
    m_ui->setClassInfo(classId, "Maths");
    QCOMPARE(m_lesson->classId(), classId);
    std::set<sStudentInfo> students;
    QVERIFY(VloClass::instance()->getClassStuInfo(0, students));
    QCOMPARE(int(students.size()), 60);
    int device = 1;
    for (const sStudentInfo& student : students) {
        QCOMPARE(student.DeviceId, device);
        QCOMPARE(student.GroupId, device);
        QCOMPARE(QString::fromStdString(student.StudentName), QString("student%1").arg(device));
        ++device;
    }
    // The chosen class is the current one: the temporary class shows its students.
    std::set<sStudentInfo> current;
    VloClass::instance()->getCurrentStuInfo(current);
    QCOMPARE(int(current.size()), classId == 0 ? 60 : 0);
}

void tst_VloClassMainWindow::toolBarRowsSetTheCanvas_data()
{
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<int>("mode");
    QTest::newRow("select") << QByteArray("sigClickedSelect") << 2;
    QTest::newRow("drag") << QByteArray("sigClickZoonInBtn") << 4;
    QTest::newRow("eraser") << QByteArray("sigClickedEraserBtn") << 1;
    QTest::newRow("pen") << QByteArray("sigClickedPen") << 0;
}

void tst_VloClassMainWindow::toolBarRowsSetTheCanvas()
{
    QFETCH(QByteArray, signal);
    QFETCH(int, mode);
    VelloCanvasWidget* canvas = m_lesson->canvas();
    QCOMPARE(int(canvas->penStatus()), 0); // the pen after construction
    // Start from another tool, so that the pen row shows too.
    canvas->setPenStatus(PEN_MODE_ARROW);
    QVERIFY(QMetaObject::invokeMethod(m_lesson->toolBar(), signal.constData()));
    QCOMPARE(int(canvas->penStatus()), mode);

    emit m_lesson->toolBar()->sigClickedPenWidth(3.5f);
    QCOMPARE(canvas->penWidthF(), 3.5);
    emit m_lesson->toolBar()->sigClickedPenColor(QColor(Qt::red));
    QCOMPARE(canvas->penColor(), QColor(Qt::red));
}

void tst_VloClassMainWindow::sideRows_data()
{
    QTest::addColumn<QString>("row");
    QTest::newRow("interact toggles the right bar") << "interact";
    QTest::newRow("tool bar timer shows the stopwatch") << "timer";
    QTest::newRow("right bar timer does nothing") << "rightTimer";
    QTest::newRow("call runs the random pick") << "call";
    QTest::newRow("right bar rand runs the random pick") << "rand";
}

void tst_VloClassMainWindow::sideRows()
{
    QFETCH(QString, row);
    auto* rightBar = m_lesson->findChild<VloRightBar*>();
    auto* timer = m_lesson->findChild<VloTimerDlg*>();
    QVERIFY(rightBar && timer);
    QVERIFY(rightBar->isVisible());
    QVERIFY(!timer->isVisible());
    CVelloToolBar* bar = m_lesson->toolBar();
    if (row == "interact") {
        emit bar->sigClickedInteract();
        QVERIFY(!rightBar->isVisible());
        emit bar->sigClickedInteract();
        QVERIFY(rightBar->isVisible());
    } else if (row == "timer") {
        emit bar->sigClickedTimer();
        QVERIFY(timer->isVisible());
        emit bar->sigClickedTimer(); // already shown: stays
        QVERIFY(timer->isVisible());
    } else if (row == "rightTimer") {
        emit rightBar->sigClickedTimer();
        QVERIFY(!timer->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
    } else {
        answerNextDialog(QDialog::Rejected);
        if (row == "call")
            emit bar->sigClickedCall();
        else
            emit rightBar->sigClickedRand();
        // The dialog ran modally and is gone once the signal returns.
        QCOMPARE(m_dialogClass, QString("VloRandDlg"));
        QVERIFY(m_lesson->findChildren<VloRandDlg*>().isEmpty());
    }
}

void tst_VloClassMainWindow::statusIconFollowsTheInteractionState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("icon");
    QTest::newRow("removed") << -1 << ":/images/disconnected.png";
    QTest::newRow("device information") << 0 << ":/images/device_connected.png";
    QTest::newRow("connected") << 1 << ":/images/connected.png";
    QTest::newRow("2 passes through") << 2 << ":/images/disconnected.png";
    QTest::newRow("write mode") << 3 << ":/images/write_model.png";
    QTest::newRow("vote mode") << 7 << ":/images/select_model.png";
    QTest::newRow("unknown") << 42 << ":/images/disconnected.png";
}

void tst_VloClassMainWindow::statusIconFollowsTheInteractionState()
{
    QFETCH(int, state);
    QFETCH(QString, icon);
    auto* label = m_lesson->findChild<QLabel*>("m_pStatusLabel");
    QVERIFY(label);
    // Built disconnected.
    QCOMPARE(m_lesson->interactionState(), -1);
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), QPixmap(":/images/disconnected.png").toImage());

    emit m_lesson->interactionHost()->sigGatewayStatus(state);
    QCOMPARE(m_lesson->interactionState(), state);
    const QImage expected = QPixmap(icon).toImage();
    QVERIFY(!expected.isNull());
    QCOMPARE(label->pixmap(Qt::ReturnByValue).toImage(), expected);
}

void tst_VloClassMainWindow::zoomScalesTheInitialSizeAndCentres_data()
{
    QTest::addColumn<double>("factor");
    QTest::addColumn<bool>("zoomIn");
    QTest::newRow("in 1.5") << 1.5 << true;
    QTest::newRow("in 2.25 rounds") << 2.25 << true;
    QTest::newRow("in 1.1, the bars just needed") << 1.1 << true;
    QTest::newRow("out 0.5") << 0.5 << false;
}

void tst_VloClassMainWindow::zoomScalesTheInitialSizeAndCentres()
{
    QFETCH(double, factor);
    QFETCH(bool, zoomIn);
    VelloCanvasWidget* canvas = m_lesson->canvas();
    auto* area = m_lesson->findChild<QScrollArea*>();
    const QSize initial = area->size();
    QCOMPARE(canvas->size(), initial);
    QScrollBar* h = area->horizontalScrollBar();
    QScrollBar* v = area->verticalScrollBar();
    QVERIFY(!h->isVisible() && !v->isVisible());

    // Twice: each zoom starts from the initial size, not from the last zoom. The first zoom
    // brings the scroll bars, which take room from the view after they were first set.
    for (int round = 0; round < 2; ++round) {
        if (zoomIn)
            emit m_lesson->toolBar()->sigClickedZoomIn(factor);
        else
            emit m_lesson->toolBar()->sigClickedZoomOut(factor);
        QCOMPARE(canvas->getInitCanvasSize(), initial);
        QCOMPARE(canvas->size(), QSize(qRound(initial.width() * factor), qRound(initial.height() * factor)));
        // What the teacher sees once the window has settled: the bars come or go in a queued
        // call, and the board is centred after that.
        const auto centred = [&] {
            const QPoint middle = canvas->mapTo(area->viewport(), canvas->rect().center());
            const QPoint viewMiddle = area->viewport()->rect().center();
            return qAbs(middle.x() - viewMiddle.x()) <= 1 && qAbs(middle.y() - viewMiddle.y()) <= 1;
        };
        VLO_TRY_VERIFY_WITH_TIMEOUT(h->isVisible() == zoomIn && v->isVisible() == zoomIn &&
                                        h->value() == h->maximum() / 2 && v->value() == v->maximum() / 2 &&
                                        (!zoomIn || (h->maximum() > 0 && v->maximum() > 0)) && centred(),
                                    VloWait::kWaitMs);
        QCOMPARE(h->isVisible(), zoomIn);
        QCOMPARE(v->isVisible(), zoomIn);
        QCOMPARE(h->value(), h->maximum() / 2);
        QCOMPARE(v->value(), v->maximum() / 2);
        if (zoomIn)
            QVERIFY(h->maximum() > 0 && v->maximum() > 0);
        // The board's middle is in the middle of the view, to the pixel.
        const QPoint middle = canvas->mapTo(area->viewport(), canvas->rect().center());
        const QPoint viewMiddle = area->viewport()->rect().center();
        QVERIFY2(qAbs(middle.x() - viewMiddle.x()) <= 1 && qAbs(middle.y() - viewMiddle.y()) <= 1,
                 qPrintable(QStringLiteral("round %1: board middle (%2,%3), view middle (%4,%5)")
                                .arg(round)
                                .arg(middle.x())
                                .arg(middle.y())
                                .arg(viewMiddle.x())
                                .arg(viewMiddle.y())));
    }
}

void tst_VloClassMainWindow::resizeLaysOutTheBars()
{
    for (const QSize size : {QSize(1280, 800), QSize(1600, 900)}) {
        m_ui->resize(size);
        VLO_TRY_COMPARE(m_ui->size(), size);
        const int w = m_lesson->width();
        const int h = m_lesson->height();
        QCOMPARE(h, size.height() - m_lesson->toolBar()->height());
        auto* area = m_lesson->findChild<QScrollArea*>();
        QCOMPARE(m_lesson->canvas()->size(), area->size());
        auto* right = m_lesson->findChild<VloRightBar*>();
        auto* left = m_lesson->findChild<VloLeftBar*>();
        auto* timer = m_lesson->findChild<VloTimerDlg*>();
        QCOMPARE(right->pos(), QPoint(w - right->width(), (h - right->height()) / 2));
        QCOMPARE(left->pos(), QPoint(0, (h - left->height()) / 2));
        QCOMPARE(m_lesson->findChild<QLabel*>("m_pStatusLabel")->pos(), QPoint(50, 50));
        QCOMPARE(timer->pos(), QPoint((w - timer->width()) / 2, (h - timer->height()) / 2));
        // The interaction panel waits out of sight, below the window.
        VloInteractionProcessWidget* host = m_lesson->interactionHost();
        QVERIFY(host->isHidden());
        QCOMPARE(host->parentWidget(), m_lesson);
        QCOMPARE(host->geometry(), QRect(w / 2, h, w / 2, h));
        QCOMPARE(host->minimumSize(), host->maximumSize());
    }

    // A shown panel stays at the right edge with its width, over the whole height.
    VloInteractionProcessWidget* host = m_lesson->interactionHost();
    host->setFixedSize(200, m_lesson->height());
    host->show();
    m_ui->resize(1280, 800);
    VLO_TRY_COMPARE(m_ui->size(), QSize(1280, 800));
    QCOMPARE(host->geometry(), QRect(m_lesson->width() - 200, 0, 200, m_lesson->height()));
}

void tst_VloClassMainWindow::drawnStrokeIsStoredOnItsPage()
{
    // What an earlier lesson left is gone once a lesson window is built.
    delete m_ui;
    tagTrails old;
    old.Trail_Data = "{\"Trace\":[]}";
    old.Page_Index = 4;
    QVERIFY(IVloStorage::instance()->saveSinglenTrail(&old));
    QCOMPARE(int(storedTrails(4).size()), 1);
    init();
    QVERIFY(storedTrails(4).empty());

    // The board is dark around the white pen it starts with.
    QCOMPARE(m_lesson->canvas()->grab().toImage().pixelColor(5, 5), QColor("#2c3036"));
    QCOMPARE(m_lesson->canvas()->penColor(), QColor(Qt::white));

    // The teacher picks red and draws one stroke with the mouse.
    emit m_lesson->toolBar()->sigClickedPenColor(QColor(Qt::red));
    QWidget* target = m_lesson->canvas()->childAt(200, 200);
    if (!target)
        target = m_lesson->canvas();
    const QPoint start = target->mapFrom(m_lesson->canvas(), QPoint(200, 200));
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 20; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(step * 10, step * 4), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, start + QPoint(200, 80));

    // The stroke shows on the board.
    const QImage board = m_lesson->canvas()->grab().toImage();
    int red = 0;
    for (int y = 180; y < 300; ++y) {
        for (int x = 180; x < 420; ++x)
            red += board.pixelColor(x, y).red() > 200 && board.pixelColor(x, y).green() < 100;
    }
    QVERIFY2(red > 50, qPrintable(QString::number(red)));

    VLO_TRY_COMPARE(int(storedTrails(1).size()), 1);
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    const tagTrails stored = storedTrails(1).front();
    QCOMPARE(stored.Trail_Type, 0);
    QCOMPARE(stored.Page_Index, 1);
    QVERIFY(QByteArray::fromStdString(stored.Trail_Data).contains("\"Trace\""));
}

void tst_VloClassMainWindow::exitAsksUnlessARoundRuns_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("dialog"); // the one that shows: the question, the naming or none
    QTest::addColumn<bool>("closed");
    QTest::newRow("no receiver, ok") << -1 << int(QMessageBox::Ok) << "CVloMessagebox" << true;
    QTest::newRow("connected, cancel") << 1 << int(QMessageBox::Cancel) << "CVloMessagebox" << false;
    QTest::newRow("question closed") << 1 << 0 << "CVloMessagebox" << false;
    QTest::newRow("write round runs: its naming") << 3 << int(QMessageBox::Ok) << "VloNameDlg" << false;
    QTest::newRow("vote round runs: named at once") << 7 << int(QMessageBox::Ok) << "" << false;
}

void tst_VloClassMainWindow::exitAsksUnlessARoundRuns()
{
    QFETCH(int, state);
    QFETCH(int, answer);
    QFETCH(QString, dialog);
    QFETCH(bool, closed);
    emit m_lesson->interactionHost()->sigGatewayStatus(state);
    answerNextDialog(answer);
    emit m_lesson->toolBar()->sigClickedExit();
    // An OK shows that the lesson is closing as it is handled, before the event loop turns again:
    // nothing waits between the answer and the tip and busy cursor.
    QStringList shownTips;
    for (VloSysTipWidget* tip : VloSysTipWidget::shownTips())
        if (tip->isVisible())
            shownTips << tip->text();
    QCOMPARE(shownTips.contains("The lesson is closing, please wait"), closed);
    const QCursor* cursor = QGuiApplication::overrideCursor();
    QCOMPARE(cursor && cursor->shape() == Qt::WaitCursor, closed);
    VLO_TRY_COMPARE(m_dialogClass, dialog);
    // A close ends once the trail-save thread has reported its end.
    VLO_TRY_COMPARE(m_ui->isVisible(), !closed);
    // Nothing is left waiting for a dialog.
    for (QTimer* poll : findChildren<QTimer*>())
        delete poll;
}

void tst_VloClassMainWindow::everyExitEmptiesTheTrailsTable_data()
{
    QTest::addColumn<QString>("exit");
    QTest::newRow("the question's OK") << "question";
    QTest::newRow("the window closed") << "window";
    QTest::newRow("without asking") << "closeSystem";
    QTest::newRow("the session ends (SIGTERM)") << "terminate";
}

void tst_VloClassMainWindow::everyExitEmptiesTheTrailsTable()
{
    QFETCH(QString, exit);
    VloBoardStroke::draw(m_lesson->canvas(), 200);
    VloBoardStroke::draw(m_lesson->canvas(), 300);
    VLO_TRY_COMPARE(int(storedTrails(1).size()), 2);
    // A last stroke still on its way to the save thread when the teacher leaves.
    auto* last = new tagTrails;
    last->Trail_Data = "{\"Trace\":[]}";
    last->Page_Index = 1;
    emit m_lesson->canvas()->sigAddLine(last);

    if (exit == "question") {
        answerNextDialog(QMessageBox::Ok);
        emit m_lesson->toolBar()->sigClickedExit();
    } else if (exit == "window") {
        m_ui->close();
    } else if (exit == "closeSystem") {
        m_ui->closeSystem();
    } else {
        m_lesson->terminate();
    }
    VLO_TRY_VERIFY(!m_ui->isVisible());
    // The queued last stroke reaches the lesson window after it closed.
    QCoreApplication::sendPostedEvents();
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QVERIFY(storedTrails(1).empty());
}

// A record the board hands over just before the window goes (a picture's insert recorded once its
// size came) is stored, not lost with the window.
void tst_VloClassMainWindow::aRecordOnItsWayOutlivesTheWindow()
{
    auto* record = new tagTrails;
    record->Trail_Data = "{\"Trace\":[]}";
    record->Page_Index = 1;
    emit m_lesson->canvas()->sigAddLine(record);
    delete m_ui;
    m_ui = nullptr;
    m_lesson = nullptr;
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    QCOMPARE(int(storedTrails(1).size()), 1);
}

void tst_VloClassMainWindow::screenDrawingLeavesAndRestoresTheBoard()
{
    CVelloToolBar* bar = m_lesson->toolBar();
    auto overlays = [] {
        int count = 0;
        for (QWidget* window : QApplication::topLevelWidgets())
            count += qobject_cast<ScreenDrawWidget*>(window) ? 1 : 0;
        return count;
    };
    auto backButton = [](ScreenDrawWidget* overlay) {
        return overlay->controlBar()->findChild<QPushButton*>("m_pMaxBtn");
    };

    // The board's tips are windows of their own; they go and come back with the board.
    QPointer<VloSysTipWidget> tip = VloSysTipWidget::showTip("waiting convert", 0, m_lesson, true);
    QVERIFY(tip->isVisible());

    // The minimise button: the board hides, the overlay covers the primary screen on top.
    emit bar->sigClickedMinBtn();
    QPointer<ScreenDrawWidget> first = m_lesson->screenDraw();
    QVERIFY(first);
    QVERIFY(!m_ui->isVisible());
    QVERIFY(tip->isHidden());
    QVERIFY(first->isVisible());
    QVERIFY(!first->parent());
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(first->geometry(), QGuiApplication::primaryScreen()->geometry());
    QTest::mouseClick(first->controlBar()->findChild<QPushButton*>("m_pDrawPenBtn"), Qt::LeftButton);
    QTest::mousePress(first, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QTest::mouseRelease(first, Qt::LeftButton, Qt::NoModifier, QPoint(30, 30));
    QVERIFY(first->image().pixelColor(30, 30).alpha() > 0);

    // A second minimise while it is open opens nothing.
    emit bar->sigClickedMinBtn();
    QCOMPARE(m_lesson->screenDraw(), first.data());
    QCOMPARE(overlays(), 1);

    // Back: the board shows again; the overlay goes once its signal has returned.
    QTest::mouseClick(backButton(first), Qt::LeftButton);
    QVERIFY(m_ui->isVisible());
    QVERIFY(tip->isVisible());
    delete tip;
    QVERIFY(!m_lesson->screenDraw());
    QVERIFY(first);
    QVERIFY(!first->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!first);

    // The next one is a new, empty overlay.
    emit bar->sigClickedMinBtn();
    QPointer<ScreenDrawWidget> second = m_lesson->screenDraw();
    QVERIFY(second);
    QCOMPARE(overlays(), 1);
    QCOMPARE(int(second->tool()), int(PEN_MODE_SELECT));
    QVERIFY(second->image().pixelColor(30, 30).alpha() == 0);

    // An overlay still open goes with the lesson window.
    delete m_ui;
    m_ui = nullptr;
    QVERIFY(!second);
    QCOMPARE(overlays(), 0);
}

void tst_VloClassMainWindow::writeWithoutTheChildProgramShowsTheFailure()
{
    // This application folder holds no interaction program: it cannot start.
    VloInteractionProcessWidget* host = m_lesson->interactionHost();
    QVERIFY(!host->isChildRunning());
    emit host->sigGatewayStatus(1);
    emit m_lesson->findChild<VloRightBar*>()->sigClickedWrite();
    const QList<VloSysTipWidget*> tips = VloSysTipWidget::shownTips();
    QCOMPARE(tips.size(), 1);
    QCOMPARE(tips.first()->kind(), 1);
    QCOMPARE(tips.first()->text(),
             QString("Student window loading failed, please click the student button to try again"));
    QCOMPARE(tips.first()->parentWidget(), m_lesson);
    QVERIFY(host->isHidden());
    delete tips.first();
}

void tst_VloClassMainWindow::closeWaitsForTheSaveThreadWithoutFreezing_data()
{
    QTest::addColumn<QString>("during");  // what happens while the close waits
    QTest::addColumn<QString>("logLine"); // the close's one line about the save thread, if any
    QTest::newRow("the save thread ends") << "release" << QString();
    QTest::newRow("the lock outlasts the bound")
        << "nothing"
        << "lesson: the trail-save thread did not finish within 10000 ms; its 1 trail records and the "
           "stored trails are left for the next start to empty";
    QTest::newRow("calls that would start new work arrive") << "dialogs" << QString();
}

// Closing hands the emptying of the trails table to the trail-save thread, after what it still
// has to store, and the window stays until it has ended, without a loop of its own: the close
// request returns at once, and the window's thread goes on serving its timers. Another
// connection holds the database's write lock meanwhile: when the thread does not finish within
// the bound, the close ends all the same with one log line, while the lock is still held, and
// what the thread holds is stored and emptied once the lock goes. Nothing that arrives during
// the close opens a dialog, shows a page, converts or places a picture, each dropped with a log
// line; the teacher's input waits.
void tst_VloClassMainWindow::closeWaitsForTheSaveThreadWithoutFreezing()
{
    QFETCH(QString, during);
    QFETCH(QString, logLine);
    QVERIFY(VloTestLog::intoFile(m_appDir.path(), QStringLiteral("logs/close.log")));
    QFile log(m_appDir.filePath(QStringLiteral("logs/close.log")));
    const qint64 logStart = log.size();
    const auto closeLog = [&log, logStart] {
        if (!log.open(QIODevice::ReadOnly))
            return QStringList();
        log.seek(logStart);
        const QStringList lines = QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts);
        log.close();
        QStringList lesson;
        for (const QString& line : lines) {
            if (line.contains(QStringLiteral("lesson: ")))
                lesson << line.mid(line.indexOf(QStringLiteral("lesson: ")));
        }
        return lesson;
    };

    VloBoardStroke::draw(m_lesson->canvas(), 200);
    VLO_TRY_COMPARE(int(storedTrails(1).size()), 1);
    // Another connection holds the database's write lock: the save thread waits in the engine with
    // the next stroke.
    KeyedDatabase holder(m_appDir.filePath(QStringLiteral("storage.dat")), "fimbrask");
    QVERIFY2(holder.exec("BEGIN EXCLUSIVE"), holder.lastError().c_str());
    VloBoardStroke::draw(m_lesson->canvas(), 300);
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 1u);

    // Every modal dialog that shows is noted and closed at once, so that none holds the close.
    QStringList dialogs;
    QTimer modalWatch;
    connect(&modalWatch, &QTimer::timeout, this, [&dialogs] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialogs << QString::fromLatin1(dialog->metaObject()->className());
            dialog->done(0);
        }
    });
    modalWatch.start(20);
    // A conversion failure reported just before the teacher leaves: its box is still queued.
    if (during == "dialogs")
        emit m_lesson->documents()->sigConvertTeachFailCode(1);

    // Turns of a timer of the window's thread while the window closes; those that come while the
    // lock still holds the save thread show that the thread's end is not waited for. The longest
    // pause between two turns (or the close's start and end) is a figure: the machine decides it.
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longestPause = 0;
    int turns = 0;
    int turnsWhileHeld = 0;
    bool released = false;
    bool inputWaited = true;
    QTimer ticker;
    ticker.setInterval(20);
    connect(&ticker, &QTimer::timeout, this, [&] {
        longestPause = qMax(longestPause, clock.elapsed() - lastTurn);
        lastTurn = clock.elapsed();
        ++turns;
        if (!released && m_ui->isVisible())
            ++turnsWhileHeld;
        if (during == "dialogs" && turns == 3) {
            VloInteractionProcessWidget* host = m_lesson->interactionHost();
            emit host->sigRename(true);
            emit host->sigDeleteTip(1);
            emit m_lesson->documents()->sigConvertTeachFailCode(2);
            emit m_lesson->toolBar()->sigClickedImage();
            emit host->sigVoteResult();
            emit host->sigShowChoiseResult(1);
            emit host->sigConverfile(QStringLiteral("/nowhere/paper.pdf"));
            ConvertProgress progress{QStringLiteral("document"), 2, 3};
            ExecNotify(NOTIFY_TYPE_COMMON, 1, &progress);
        }
        inputWaited = inputWaited && !m_ui->isEnabled();
        // The lock goes on the fifth turn, or after the dialog calls have been handled.
        if ((during == "release" && turns == 5) || (during == "dialogs" && turns == 10))
            released = holder.exec("COMMIT");
    });
    ticker.start();
    clock.start();
    QVERIFY(!m_ui->close());
    QVERIFY(m_ui->isVisible());
    // It did not wait for the lock (the engine's own patience is 60 s).
    VLO_TRY_VERIFY_WITH_TIMEOUT(!m_ui->isVisible(), VloClassMainWindow::kCloseBoundMs + VloWait::kWaitMs);
    const qint64 closing = clock.elapsed();
    longestPause = qMax(longestPause, closing - lastTurn);
    ticker.stop();
    modalWatch.stop();
    qInfo("the close took %lld ms; the window's thread turned %d times, %d of them while the lock held "
          "the save thread, and stood still for %lld ms at most",
          closing, turns, turnsWhileHeld, longestPause);

    // The window's thread went on while the save thread could not end: the lock is released on
    // the thread's own turns, and a close that waited for the save thread would have let no turn
    // through until the bound had passed.
    QVERIFY2(turnsWhileHeld >= 5,
             qPrintable(QStringLiteral("%1 turns of %2 came while the window closed with "
                                       "the save thread held")
                            .arg(turnsWhileHeld)
                            .arg(turns)));
    QVERIFY2(dialogs.isEmpty(), qPrintable(dialogs.join(", ")));
    QVERIFY(inputWaited);
    QVERIFY(m_lesson->browser()->isHidden());
    QVERIFY(!VloImageConvert::instance()->getNowIsTestPaperConvert());
    QCOMPARE(released, during != "nothing");

    const QStringList lines = closeLog();
    const QString begins =
        QStringLiteral("lesson: the close begins; the trail-save thread has %1 ms to finish")
            .arg(VloClassMainWindow::kCloseBoundMs);
    if (during == "dialogs") {
        QCOMPARE(lines,
                 (QStringList{
                     begins,
                     "lesson: the window is closing: the box on a failed conversion is not shown",
                     "lesson: the window is closing: the naming of a round is not shown",
                     "lesson: the window is closing: the question on clearing is not shown",
                     "lesson: the window is closing: a vote result is not read",
                     "lesson: the window is closing: the vote count page is not shown",
                     "lesson: the window is closing: the test paper /nowhere/paper.pdf is not converted",
                     "lesson: the window is closing: page 2 of the conversion is not placed on the board",
                     // The queued ones come last.
                     "lesson: the window is closing: the box on a failed conversion is not shown",
                     "lesson: the window is closing: the picture chooser is not shown",
                 }));
    } else {
        QCOMPARE(lines, logLine.isEmpty() ? QStringList{begins} : (QStringList{begins, logLine}));
    }

    if (during == "nothing") {
        // Still locked: the first stroke is stored, the held one not yet, and nothing is emptied.
        QCOMPARE(holder.column("select count(*) from T_VLO_TRAILS"), std::vector<std::string>{"1"});
        QVERIFY(holder.exec("COMMIT"));
    } else {
        // The save thread emptied the table before it ended.
        QVERIFY(storedTrails(1).empty());
    }
    // Once the lock has gone, the thread stores what it held and empties the table after it.
    VLO_TRY_COMPARE(ISyncSaveTrails::instance()->getTrailsSize(), 0u);
    VLO_TRY_VERIFY(storedTrails(1).empty());
}

QTEST_MAIN(tst_VloClassMainWindow)
#include "tst_VloClassMainWindow.moc"
