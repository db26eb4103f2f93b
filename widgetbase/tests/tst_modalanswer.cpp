#include "VloModalAnswer.h"
#include "VloWait.h"

#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// The shared helper that answers modal windows: Qt's own message box, nested dialogs answered in
// order, pop-up menus, and a failed answer that must not leave the test hanging.
class TestModalAnswer : public QObject
{
    Q_OBJECT
private slots:
    void answersQtMessageBoxByText();
    void nestedDialogsInOrder();
    void popupMenu();
    void missingButtonClosesTheWindow();
    void noWindowTimesOut();
    void windowLeftOpenIsClosedWithItsName();
    void typesTheFileNameIntoAFocusedField_data();
    void typesTheFileNameIntoAFocusedField();
};

void TestModalAnswer::answersQtMessageBoxByText()
{
    VloModalAnswer answer(VloModalAnswer::clickButton("No"));
    const auto result = QMessageBox::question(nullptr, "t", "q", QMessageBox::Yes | QMessageBox::No);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QCOMPARE(result, QMessageBox::No);
    QCOMPARE(answer.windowClass(), QString("QMessageBox"));
}

void TestModalAnswer::nestedDialogsInOrder()
{
    QDialog outer;
    auto* open = new QPushButton("open", &outer);
    open->setObjectName("open");
    int innerResult = -1;
    connect(open, &QPushButton::clicked, &outer, [&] {
        QDialog inner(&outer);
        auto* accept = new QPushButton("accept", &inner);
        connect(accept, &QPushButton::clicked, &inner, &QDialog::accept);
        innerResult = inner.exec();
    });
    // First the outer dialog's button (which opens the inner one), then the inner's, then
    // Escape on the outer dialog once the inner one has gone.
    VloModalAnswer first(VloModalAnswer::clickButton("open"));
    VloModalAnswer second(VloModalAnswer::clickButton("accept"));
    VloModalAnswer third(VloModalAnswer::pressKey(Qt::Key_Escape));
    QCOMPARE(outer.exec(), int(QDialog::Rejected));
    QVERIFY2(first.done(), qPrintable(first.failure()));
    QVERIFY2(second.done(), qPrintable(second.failure()));
    QVERIFY2(third.done(), qPrintable(third.failure()));
    QCOMPARE(innerResult, int(QDialog::Accepted));
}

void TestModalAnswer::popupMenu()
{
    QMenu menu;
    QAction* chosen = menu.addAction("second");
    menu.insertAction(chosen, new QAction("first", &menu));
    VloModalAnswer answer([chosen](QWidget* window) -> QString {
        auto* shown = qobject_cast<QMenu*>(window);
        if (!shown)
            return "not a menu";
        QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->actionGeometry(chosen).center());
        return QString();
    });
    QCOMPARE(menu.exec(QPoint(10, 10)), chosen);
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
}

void TestModalAnswer::missingButtonClosesTheWindow()
{
    QDialog dialog;
    VloModalAnswer answer(VloModalAnswer::clickButton("nowhere"));
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!answer.done());
    QVERIFY(answer.failure().contains("nowhere"));
}

void TestModalAnswer::noWindowTimesOut()
{
    VloModalAnswer answer(VloModalAnswer::closeWindow(), 50);
    VLO_TRY_VERIFY(!answer.failure().isEmpty());
    QVERIFY(!answer.done());
    // The next answer gets its turn after a timed-out one.
    VloModalAnswer next(VloModalAnswer::pressKey(Qt::Key_Escape));
    QDialog dialog;
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(next.done());
}

// An action that reports success but leaves its window open must not leave exec() waiting.
void TestModalAnswer::windowLeftOpenIsClosedWithItsName()
{
    QDialog dialog;
    dialog.setWindowTitle("kept open");
    VloModalAnswer answer([](QWidget*) { return QString(); }, 200);
    QCOMPARE(dialog.exec(), int(QDialog::Rejected));
    QVERIFY(!answer.done());
    QVERIFY2(answer.failure().contains("QDialog \"kept open\""), qPrintable(answer.failure()));
}

void TestModalAnswer::typesTheFileNameIntoAFocusedField_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("save") << true;
    QTest::newRow("open") << false;
}

// The name field has the keyboard focus, where QFileDialog::selectFile leaves it unchanged: the
// answer still names the file, as typing does.
void TestModalAnswer::typesTheFileNameIntoAFocusedField()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    const QString path = dir.filePath("chosen.txt");
    if (!save) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, "choose", dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    bool focused = false;
    VloModalAnswer answer(VloModalAnswer::inspectThen(
        [&focused](QWidget* window) {
            // The focus goes to a field of the active window only.
            (void)QTest::qWaitForWindowActive(window, VloWait::kWaitMs);
            auto* field = window->findChild<QLineEdit*>("fileNameEdit");
            field->setFocus();
            focused = field->hasFocus();
        },
        save ? VloModalAnswer::saveFileAs(path) : VloModalAnswer::openFile(path)));
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY2(answer.done(), qPrintable(answer.failure()));
    QVERIFY(focused);
    QCOMPARE(dialog.selectedFiles(), QStringList{path});
}

QTEST_MAIN(TestModalAnswer)
#include "tst_modalanswer.moc"
