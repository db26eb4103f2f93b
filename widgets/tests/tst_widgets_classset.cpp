/*
 * Drives a VloClassSetWidget through its child widgets, as a user would, and checks the rows
 * shown, the subject file and the stored classes. The helpers at the top find children by object
 * name and turn a combo box choice or a list click into one call. Where a click opens a modal
 * window, a VloModalAnswer is created before it, because the click does not return until that
 * window has closed. Classes, subject files and storage triggers are likewise put in place before
 * the dialog that depends on them is built.
 */
#include "ItemWidget.h"
#include "VloClassSetList.h"
#include "VloClassSetWidget.h"
#include "VloComboBox.h"
#include "VloModalAnswer.h"
#include "VloSubjectFile.h"
#include "WidgetTestApp.h"
#include "XlsxFile.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

// The order matters: the box lists these after the user's own subjects, and the tests compare
// whole row lists. "Temp" is a separate row at the top, so a box without own subjects has 6 rows.
const QStringList kBuiltIns{"Chinese", "Maths", "English", "Physics", "Chemistry"};

// The lookup goes by type and object name. Renaming the child in the dialog makes this null, and
// the callers use the result directly.
VloComboBox* subjectBox(QWidget* dialog)
{
    return dialog->findChild<VloComboBox*>(QStringLiteral("m_pCombobox"));
}

VloClassSetList* classList(QWidget* dialog)
{
    return dialog->findChild<VloClassSetList*>(QStringLiteral("m_pClassLst"));
}

// Texts come in row order, so a position in the result is also a row number of the box. chooseRow
// relies on this.
QStringList rowTexts(VloComboBox* box)
{
    QStringList texts;
    for (int row = 0; row < box->count(); ++row)
        texts << box->rowText(row);
    return texts;
}

// Searches the row widgets below the box at any depth and returns the first with exactly this
// text, or null. The "delete:" steps dereference the result, so they must name a subject that is
// in the list.
ItemWidget* rowWidget(VloComboBox* box, const QString& text)
{
    for (ItemWidget* row : box->findChildren<ItemWidget*>()) {
        if (row->text() == text)
            return row;
    }
    return nullptr;
}

// Chooses a row as the popup does: it becomes current and is activated.
void chooseRow(VloComboBox* box, const QString& text)
{
    const int row = rowTexts(box).indexOf(text);
    // An unknown text records a failure and leaves the helper here, before row -1 reaches the view
    // or the box.
    QVERIFY2(row >= 0, qPrintable(text));
    // The view and the box each keep a current row, so both are set. The signal is then emitted by
    // hand, since QComboBox sends activated only for a user's choice, not for setCurrentIndex.
    box->view()->setCurrentIndex(box->model()->index(row, 0));
    box->setCurrentIndex(row);
    emit box->activated(row);
}

// Answers a file dialog with a path, or cancels it when the path is empty.
VloModalAnswer::Action chooseFile(const QString& path)
{
    return path.isEmpty() ? VloModalAnswer::pressKey(Qt::Key_Escape) : VloModalAnswer::openFile(path);
}

// Keeps the text of a message box, then answers it with its OK button.
VloModalAnswer::Action readAndConfirm(QString* text, const QString& button = QStringLiteral("okBtn"))
{
    // The lambda writes through the pointer while the box is open, so the string must outlive the
    // answer object. If no box opens, or it has no "tiplabel", the string stays as it was, which
    // lets tests expect an empty text for "no warning".
    return VloModalAnswer::inspectThen(
        [text](QWidget* window) {
            if (auto* label = window->findChild<QLabel*>(QStringLiteral("tiplabel")))
                *text = label->text();
        },
        VloModalAnswer::clickButton(button));
}

// Clicks row `row` of the class list at `x` of the list's own coordinates, with the cursor there.
void clickClassList(VloClassSetList* list, int row, int x)
{
    // The column limits such as kDeleteLeft count from the list's own left edge, while mouse
    // events go to the viewport, which a frame may shift. So x is mapped from the list and y from
    // the row's centre in the viewport, both to global, and the point is mapped back for the
    // click.
    const QRect rect = list->visualRect(list->model()->index(row, 0));
    const QPoint global(list->mapToGlobal(QPoint(x, 0)).x(),
                        list->viewport()->mapToGlobal(rect.center()).y());
    QCursor::setPos(global);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      list->viewport()->mapFromGlobal(global));
}

} // namespace

// QtTest calls these private slots as tests. A slot ending in _data runs first and fills a table,
// then its namesake runs once per table row and fetches the columns by name, so names and types in
// QFETCH must match addColumn.
class TestClassSet : public QObject
{
    Q_OBJECT

    std::unique_ptr<WidgetTestApp> m_app;

private slots:
    // Runs before every test and before every data row. A failed check here makes QtTest skip the
    // test body, so no dialog is built on an invalid app.
    void init()
    {
        m_app = std::make_unique<WidgetTestApp>();
        QVERIFY(m_app->isValid());
    }
    // The reset has to happen here: make_unique in init builds the new object before the
    // assignment destroys the old one, so without it two apps would exist at once.
    void cleanup() { m_app.reset(); }

    void classRowsFollowTheClassModel()
    {
        // The ids returned here are compared with role 257 below. With the temporary class, whose
        // id is 0, two added classes make 3 rows, in the order they were added.
        const int a = WidgetTestApp::addClass("7B", {"1|1|Ann"});
        const int b = WidgetTestApp::addClass("Evening class with a very long name that cannot fit", {});
        VloClassSetWidget dialog;
        QAbstractItemModel* model = classList(&dialog)->model();
        QCOMPARE(model->rowCount(), 3);
        // Role 257 holds the class id, 258 the name, and 259 is true for the temporary class and
        // false for the added one.
        QCOMPARE(model->index(0, 0).data(257).toInt(), 0);
        QCOMPARE(model->index(0, 0).data(259).toBool(), true);
        QCOMPARE(model->index(1, 0).data(257).toInt(), a);
        QCOMPARE(model->index(1, 0).data(258).toString(), QStringLiteral("7B"));
        QCOMPARE(model->index(1, 0).data(259).toBool(), false);
        QCOMPARE(model->index(2, 0).data(257).toInt(), b);
        // Only the three roles carry data.
        QVERIFY(!model->index(1, 0).data(Qt::DisplayRole).isValid());
        // Row 5 lies beyond the 3 rows, so the lookup must yield an invalid value instead of
        // another row's data.
        QVERIFY(!model->index(5, 0).data(257).isValid());
        // The temporary class is current and selected from the start.
        QCOMPARE(classList(&dialog)->currentIndex().row(), 0);
        QCOMPARE(classList(&dialog)->selectedClassId(), 0);
        QCOMPARE(dialog.getSelectClassId(), 0);
    }

    void execResults_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("result");
        QTest::newRow("GoClass") << "m_pGoClass" << 1;
        // Exit ends the dialog with the Cancel button's code, not 0, so a caller can tell it from
        // closing by the caption.
        QTest::newRow("Exit") << "m_pExitBtn" << int(QMessageBox::Cancel);
        QTest::newRow("caption close") << "m_closeButton" << 0;
    }
    void execResults()
    {
        QFETCH(QString, button);
        QFETCH(int, result);
        const int classId = WidgetTestApp::addClass("8C", {"2|1|Bo"});
        VloClassSetWidget dialog;
        // Row 1 is the added class, as row 0 is the temporary one. Class and subject are set for
        // the two closing buttons as well, so a missing subject file proves that the input was
        // dropped, not that there was nothing to write.
        classList(&dialog)->setCurrentIndex(classList(&dialog)->model()->index(1, 0));
        subjectBox(&dialog)->setEditText("Music");
        // exec runs its own event loop and blocks, so the click must be arranged beforehand.
        VloModalAnswer answer(VloModalAnswer::clickButton(button));
        QCOMPARE(dialog.exec(), result);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        if (result == 1) {
            QCOMPARE(dialog.getSelectClassId(), classId);
            QCOMPARE(dialog.getSubject(), QStringLiteral("Music"));
            QCOMPARE(VloSubjectFile::read(), QStringList{"Music"});
        } else {
            // Only GoClass writes the subject list.
            QVERIFY(!QFile::exists(VloSubjectFile::filePath()));
        }
    }

    void subjectRowsFromFile_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("own");
        // A null array stands for "create no file". It differs from an empty array, which would
        // still be written, so the test checks isNull and not isEmpty.
        QTest::newRow("no file") << QByteArray() << QStringList();
        QTest::newRow("no key") << QByteArray("[General]\nOther=1\n") << QStringList();
        // This row and the next hold the same subjects in two notations. Empty pieces are dropped
        // wherever they stand: ",Music,Art" and "Music,,Art," both give Music and Art.
        QTest::newRow("leading comma, unquoted")
            << QByteArray("[General]\nComboBox=,Music,Art\n") << QStringList{"Music", "Art"};
        QTest::newRow("quoted") << QByteArray("[General]\nComboBox=\"Music,,Art,\"\n")
                                << QStringList{"Music", "Art"};
        QTest::newRow("one subject") << QByteArray("[General]\nComboBox=Music\n") << QStringList{"Music"};
    }
    void subjectRowsFromFile()
    {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, own);
        if (!file.isNull())
            QVERIFY(m_app->writeFile("combobox.ini", file));
        VloClassSetWidget dialog;
        VloComboBox* box = subjectBox(&dialog);
        // Own subjects sit between "Temp" and the built-ins, so Music and Art give 1 + 2 + 5 = 8
        // rows.
        QCOMPARE(rowTexts(box), QStringList{"Temp"} + own + kBuiltIns);
        for (ItemWidget* row : box->findChildren<ItemWidget*>()) {
            auto* deleteButton = row->findChild<QPushButton*>();
            // The dialog is not shown in this test, so isVisible would be false for every button.
            // isVisibleTo asks whether the button would appear if its row did, and only own
            // subjects may offer deletion.
            QCOMPARE(deleteButton->isVisibleTo(row), own.contains(row->text()));
        }
        // Nothing is current and the field is empty, showing the tip.
        QCOMPARE(box->currentIndex(), -1);
        QCOMPARE(box->currentText(), QString());
        QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("Tip"));
        // The limit also binds the typed steps of goClassSavesSubjects: a text over 10 characters
        // would be cut while typing. "Mvlo_sgvm" has 9 and arrives whole.
        QCOMPARE(box->lineEdit()->maxLength(), 10);
    }

    // Steps have the form "verb:argument" and run in order. An empty warning means the dialog
    // accepts and "saved" is the expected file content. With a warning, "saved" is not compared,
    // so "unchanged" is just a label for the reader.
    void goClassSavesSubjects_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QStringList>("saved");

        const QStringList own{"Art", "Geo"};
        QTest::newRow("typed, no own subjects")
            << "" << QStringList{"type:Music"} << "" << QStringList{"Music"};
        QTest::newRow("typed goes first")
            << "Art,Geo" << QStringList{"type:Music"} << "" << QStringList{"Music", "Art", "Geo"};
        QTest::newRow("chosen built-in") << "Art,Geo" << QStringList{"choose:Maths"} << "" << own;
        QTest::newRow("chosen temporary") << "Art,Geo" << QStringList{"choose:Temp"} << "" << own;
        // A typed subject that is already a row, built-in or own, leaves the stored list and its
        // order alone. Only a new text is put in front.
        QTest::newRow("typed built-in is not doubled") << "Art,Geo" << QStringList{"type:Maths"} << "" << own;
        QTest::newRow("typed own is not doubled") << "Art,Geo" << QStringList{"type:Geo"} << "" << own;
        // Choosing puts "Maths" in the field and the typed "s" lands behind it. The result
        // "Mathss" matches no row, so it counts as a new subject and goes first.
        QTest::newRow("chosen then edited") << "Art,Geo" << QStringList{"choose:Maths", "type:s"} << ""
                                            << QStringList{"Mathss", "Art", "Geo"};
        QTest::newRow("deleted row is gone")
            << "Art,Geo" << QStringList{"delete:Art", "choose:Geo"} << "" << QStringList{"Geo"};
        QTest::newRow("comma refused") << "Art,Geo" << QStringList{"type:Art,Music"}
                                       << "A subject cannot contain \",\"" << QStringList{"unchanged"};
        // The word is refused anywhere in the text, here after an "M", and the next row shows that
        // case does not matter.
        QTest::newRow("command word refused")
            << "Art,Geo" << QStringList{"type:Mvlo_sgvm"} << "A subject cannot contain \"vlo_\""
            << QStringList{"unchanged"};
        QTest::newRow("word prefix in any case refused")
            << "Art,Geo" << QStringList{"type:VLO_x"} << "A subject cannot contain \"vlo_\""
            << QStringList{"unchanged"};
        QTest::newRow("empty refused") << "Art,Geo" << QStringList{} << "Tip" << QStringList{"unchanged"};
        QTest::newRow("blanks refused")
            << "Art,Geo" << QStringList{"type:   "} << "Tip" << QStringList{"unchanged"};
        // Typing the placeholder's own words counts as no subject, like an empty or blank field,
        // and gets the same message.
        QTest::newRow("tip text refused")
            << "Art,Geo" << QStringList{"type:Tip"} << "Tip" << QStringList{"unchanged"};
    }
    void goClassSavesSubjects()
    {
        QFETCH(QString, stored);
        QFETCH(QStringList, steps);
        QFETCH(QString, warning);
        QFETCH(QStringList, saved);
        // Skipping empty parts turns "" into an empty list. A plain split would give one empty
        // subject.
        VloSubjectFile::write(stored.split(',', Qt::SkipEmptyParts));
        // The raw bytes are kept, not the parsed list, so that a refused subject is shown to leave
        // the file untouched, even in its notation.
        const QByteArray before = [] {
            QFile file(VloSubjectFile::filePath());
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }();

        VloClassSetWidget dialog;
        dialog.show();
        VloComboBox* box = subjectBox(&dialog);
        const int rowsBefore = box->count();
        for (const QString& step : steps) {
            // Takes everything after the first colon, so the comma in "type:Art,Music" stays part
            // of the argument.
            const QString arg = step.section(':', 1);
            if (step.startsWith("type:")) {
                // Real key events pass through the line edit's length limit and add to the text
                // present, which the "chosen then edited" row needs.
                QTest::keyClicks(box->lineEdit(), arg);
            } else if (step.startsWith("choose:")) {
                chooseRow(box, arg);
                QCOMPARE(box->currentText(), arg);
            } else if (step.startsWith("delete:")) {
                rowWidget(box, arg)->findChild<QPushButton*>()->click();
                // Compared with the count at the start, so a row of the table can hold one delete
                // step. For "Art,Geo" the box goes from 8 rows to 7.
                QCOMPARE(box->count(), rowsBefore - 1);
            }
        }
        // Read before the click to show that accepting does not change what getSubject returns.
        const QString subject = dialog.getSubject();

        QString shown;
        VloModalAnswer answer(readAndConfirm(&shown));
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pGoClass"), Qt::LeftButton);
        // The answer is done exactly when a message box opened, so this also fails if an accepted
        // subject raises an unexpected box.
        QCOMPARE(answer.done(), !warning.isEmpty());
        QCOMPARE(shown, warning);
        QCOMPARE(dialog.result(), warning.isEmpty() ? 1 : 0);
        if (warning.isEmpty()) {
            QCOMPARE(VloSubjectFile::read(), saved);
            QCOMPARE(dialog.getSubject(), subject);
        } else {
            QFile file(VloSubjectFile::filePath());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), before);
            QVERIFY(dialog.isVisible());
        }
    }

    void goClassNeedsAClass()
    {
        VloClassSetWidget dialog;
        dialog.show();
        // clearSelection leaves the current index in place, so the refusal must come from the
        // selection, not from the current row.
        classList(&dialog)->clearSelection();
        // A valid subject is needed here, or an empty field would be a second reason for refusal.
        subjectBox(&dialog)->setEditText("Music");
        QString shown;
        VloModalAnswer answer(readAndConfirm(&shown));
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pGoClass"), Qt::LeftButton);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        QCOMPARE(shown, QStringLiteral("No class classes selected"));
        QCOMPARE(dialog.result(), 0);
        QVERIFY(dialog.isVisible());
        QVERIFY(!QFile::exists(VloSubjectFile::filePath()));
    }

    void importClassList_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<QString>("newClass");

        QTest::newRow("csv") << "list.csv"
                             << "csv"
                             << ""
                             << "list";
        // The extension matches in any case, and the class is named after the part before the
        // first dot: "7A.roster.CSV" becomes "7A".
        QTest::newRow("csv, upper case") << "7A.roster.CSV"
                                         << "csv"
                                         << ""
                                         << "7A";
        QTest::newRow("xlsx") << "9A.xlsx"
                              << "xlsx"
                              << ""
                              << "9A";
        QTest::newRow("text file") << "list.txt"
                                   << "csv"
                                   << "not support ext!"
                                   << "";
        // The extension alone is not enough: plain text named .xlsx gets the same message as a
        // wrong extension.
        QTest::newRow("broken xlsx") << "9B.xlsx"
                                     << "garbage"
                                     << "not support ext!"
                                     << "";
        QTest::newRow("csv refused by storage") << "list.csv"
                                                << "refused"
                                                << "import class fail!"
                                                << "";
        QTest::newRow("cancelled") << ""
                                   << ""
                                   << ""
                                   << "";
    }
    void importClassList()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, warning);
        QFETCH(QString, newClass);
        // Added before the trigger that aborts inserts, so this class is stored even in the
        // "refused" row. With the temporary class the list starts at 2 rows.
        WidgetTestApp::addClass("8C", {"2|1|Bo"});
        QString path;
        if (!name.isEmpty()) {
            path = m_app->file(name);
            if (kind == "xlsx") {
                QVERIFY(
                    XlsxFile::write(path, {{"No", "Group", "Name"}, {"3", "1", "Lee"}, {"1", "2", "Ann"}}));
            } else if (kind == "garbage") {
                QVERIFY(m_app->writeFile(name, "not a spreadsheet"));
            } else {
                QVERIFY(m_app->writeFile(name, "No,Group,Name\n3,1,Lee\n1,2,Ann\n"));
            }
            if (kind == "refused")
                QVERIFY(m_app->execStorage("create trigger refuse before insert on T_VLO_CLASS "
                                           "begin select raise(abort, 'refused'); end;"));
        }

        VloClassSetWidget dialog;
        dialog.show();
        VloClassSetList* list = classList(&dialog);
        const int rowsBefore = list->model()->rowCount();
        VloModalAnswer pick(chooseFile(path));
        QString shown;
        // Both answers wait at once, as one click can open the file dialog and then a message box.
        // This one is not checked with done(), because a successful or cancelled import shows no
        // message; the empty text tells that.
        VloModalAnswer tip(readAndConfirm(&shown));
        QTest::mouseClick(dialog.findChild<QPushButton*>("m_pImportBtn"), Qt::LeftButton);
        QVERIFY2(pick.done(), qPrintable(pick.failure()));
        QCOMPARE(shown, warning);

        if (newClass.isEmpty()) {
            QCOMPARE(list->model()->rowCount(), rowsBefore);
            // The class model is checked beside the list, so a failed import can leave nothing in
            // either. Its count includes the temporary class, hence the same number.
            QCOMPARE(VloClass::instance()->classCount(), rowsBefore);
            return;
        }
        QCOMPARE(list->model()->rowCount(), rowsBefore + 1);
        const QModelIndex last = list->model()->index(rowsBefore, 0);
        QCOMPARE(last.data(258).toString(), newClass);
        // The new class is appended and becomes current, at row 2 here since counting starts at 0.
        QCOMPARE(list->currentIndex(), last);
        std::set<sStudentInfo> students;
        QVERIFY(VloClass::instance()->getClassStuInfo(last.data(257).toInt(), students));
        QCOMPARE(int(students.size()), 2);
        // The file lists Lee first, but the set sorts by its own order and Ann comes out first.
        // The size of 2 shows that the heading line was not read as a student.
        QCOMPARE(QString::fromStdString(students.begin()->StudentName), QStringLiteral("Ann"));
    }

    void deleteColumn_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("deleted");

        // x counts from the list's left edge. Both edges belong to the delete column, so the rows
        // test each edge and the pixel just outside it. An empty answer means that no question may
        // appear.
        QTest::newRow("Ok deletes") << 1 << 400 << "okBtn" << true;
        QTest::newRow("left edge") << 1 << VloClassSetList::kDeleteLeft << "okBtn" << true;
        QTest::newRow("right edge") << 1 << VloClassSetList::kDeleteRight << "okBtn" << true;
        QTest::newRow("Cancel keeps") << 1 << 400 << "cancelBtn" << false;
        QTest::newRow("closed keeps") << 1 << 400 << "m_closeButton" << false;
        QTest::newRow("temporary class: no question") << 0 << 400 << "" << false;
        QTest::newRow("left of the column") << 1 << VloClassSetList::kDeleteLeft - 1 << "" << false;
        QTest::newRow("right of the column") << 1 << VloClassSetList::kDeleteRight + 1 << "" << false;
        QTest::newRow("between the columns") << 1 << 370 << "" << false;
    }
    void deleteColumn()
    {
        QFETCH(int, row);
        QFETCH(int, x);
        QFETCH(QString, answer);
        QFETCH(bool, deleted);
        const int a = WidgetTestApp::addClass("7B", {"1|1|Ann"});
        const int b = WidgetTestApp::addClass("8C", {"2|1|Bo"});
        VloClassSetWidget dialog;
        dialog.show();
        // Row rectangles and global positions are dependable only once the window is laid out and
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        VloClassSetList* list = classList(&dialog);

        QString question;
        // The click returns once any question it asks is answered.
        VloModalAnswer reply(answer.isEmpty() ? VloModalAnswer::clickButton("cancelBtn")
                                              : readAndConfirm(&question, answer));
        clickClassList(list, row, x);
        // Where no question is expected, the waiting answer must stay unused. Its "cancelBtn"
        // would close an unexpected question without deleting, and this line would then fail.
        QCOMPARE(reply.done(), !answer.isEmpty());
        if (!answer.isEmpty())
            QCOMPARE(question, QStringLiteral("do you want delete?"));

        QVector<int> ids;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            ids << list->model()->index(r, 0).data(257).toInt();
        // Comparing ids, not counts, shows which class went: deleting row 1 leaves 0 and b.
        QCOMPARE(ids, deleted ? QVector<int>({0, b}) : QVector<int>({0, a, b}));
        if (deleted) {
            QCOMPARE(list->currentIndex().row(), 0);
            QCOMPARE(list->selectedClassId(), 0);
            std::set<sStudentInfo> students;
            // The lookup still succeeds for the deleted id and finds no students, so they went
            // with the class.
            QVERIFY(VloClass::instance()->getClassStuInfo(a, students));
            QVERIFY(students.empty());
        }
    }

    void refusedDeleteStillShowsTheClassList()
    {
        WidgetTestApp::addClass("7B", {"1|1|Ann"});
        const int b = WidgetTestApp::addClass("8C", {"2|1|Bo"});
        // Created after both classes are stored. The abort makes the database reject the delete
        // while the dialog carries on.
        QVERIFY(m_app->execStorage("create trigger refuse before delete on T_VLO_CLASS "
                                   "begin select raise(abort, 'refused'); end;"));
        VloClassSetWidget dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        VloClassSetList* list = classList(&dialog);
        list->setCurrentIndex(list->model()->index(1, 0));

        VloModalAnswer reply(VloModalAnswer::clickButton("okBtn"));
        clickClassList(list, 1, 400);
        QVERIFY2(reply.done(), qPrintable(reply.failure()));
        // The class model dropped the class although storage kept it; the rows follow the model
        // and the selection is back on the temporary class, not on the class that moved up.
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(list->model()->index(1, 0).data(257).toInt(), b);
        QCOMPARE(list->currentIndex().row(), 0);
        QCOMPARE(list->selectedClassId(), 0);
    }

    void lookColumnShowsTheStudents()
    {
        // A student is given as number, group and name. Ann is added first on purpose, so the
        // table's order can be told from the order of adding.
        WidgetTestApp::addClass("7B", {"4|2|Ann", "1|1|Bo"});
        VloClassSetWidget dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QStringList cells;
        VloModalAnswer reply(VloModalAnswer::inspectThen(
            [&cells](QWidget* window) {
                auto* table = window->findChild<QTableWidget*>();
                // One table row holds two students of three cells each. A missing item is recorded
                // as an empty text, so it shows up in the comparison and is not dereferenced.
                for (int column = 0; column < 6; ++column)
                    cells << (table->item(0, column) ? table->item(0, column)->text() : QString());
            },
            VloModalAnswer::clickButton("m_pCloseBtn")));
        // 330 falls in the look column, left of the delete column that deleteColumn clicks at 400.
        clickClassList(classList(&dialog), 1, 330);
        QVERIFY2(reply.done(), qPrintable(reply.failure()));
        QCOMPARE(cells, QStringList({"1", "1", "Bo", "4", "2", "Ann"}));
        // Looking deletes nothing.
        QCOMPARE(classList(&dialog)->model()->rowCount(), 2);
    }

    void chineseTexts()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm")));
        QCoreApplication::installTranslator(&translator);
        VloClassSetWidget dialog;
        // The translator is present only while the dialog is built, so the texts below are those
        // set during construction, and later tests see English again.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(dialog.findChild<QPushButton*>("m_pGoClass")->text(), QStringLiteral("上课"));
        QCOMPARE(dialog.findChild<QPushButton*>("m_pImportBtn")->text(), QStringLiteral("导入班级"));
        QCOMPARE(dialog.findChild<QPushButton*>("m_pExitBtn")->text(), QStringLiteral("退出"));
        QCOMPARE(dialog.findChild<QLabel*>("leftTitleLabel")->text(), QStringLiteral("班级设置"));
        VloComboBox* box = subjectBox(&dialog);
        QCOMPARE(rowTexts(box), QStringList({"临时科目", "语文", "数学", "英语", "物理", "化学"}));
        QCOMPARE(box->lineEdit()->placeholderText(), QStringLiteral("请新建或选择科目"));
    }
};

// Supplies main with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestClassSet)
#include "tst_widgets_classset.moc"
