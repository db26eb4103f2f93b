/*
 * Checks the combo box whose rows are widgets with a delete button, the delegate that paints rows
 * without a focus frame, and the table that shows a class's students. The combo box cases drive
 * real widgets and compare the row texts, the current row and the edit field. The table cases
 * first start the classroom services in a private folder through WidgetTestApp, store or set up a
 * class there, and then read the table's cells back. Helpers at the top produce the student lists
 * and collect what the widgets show.
 */
#include "ItemWidget.h"
#include "NoFocusFrameDelegate.h"
#include "VloClassTableViewWidget.h"
#include "VloComboBox.h"
#include "VloModalAnswer.h"
#include "VloWait.h"
#include "WidgetTestApp.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTranslator>
#include <QtTest>

#include <memory>

namespace {

QStringList rowTexts(const VloComboBox& box)
{
    QStringList texts;
    for (int row = 0; row < box.count(); ++row)
        texts << box.rowText(row);
    return texts;
}

// Finds the row widgets through the box's inner list, by its object name "m_listWidget". The
// pointers stay in row order as of this call, so a list taken before a deletion no longer matches
// the row numbers after it.
QList<ItemWidget*> rowWidgets(const VloComboBox& box)
{
    QList<ItemWidget*> rows;
    auto* list = box.findChild<QListWidget*>(QStringLiteral("m_listWidget"));
    for (int row = 0; row < list->count(); ++row)
        rows << qobject_cast<ItemWidget*>(list->itemWidget(list->item(row)));
    return rows;
}

QPushButton* deleteButton(ItemWidget* row)
{
    return row->findChild<QPushButton*>();
}

// The table's cells row by row, "" for an empty cell.
QStringList tableRow(QTableWidget* table, int row)
{
    QStringList cells;
    for (int column = 0; column < table->columnCount(); ++column)
        cells << (table->item(row, column) ? table->item(row, column)->text() : QString());
    return cells;
}

// Device numbers run on from firstDevice and groups cycle from 1 to 5: with firstDevice 0, entry
// 57 is "57|3|name57", since 57 % 5 + 1 = 3. The second arg() fills %2 because the first has
// already replaced both places of %1.
QStringList students(int count, int firstDevice)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QStringLiteral("%1|%2|name%1").arg(firstDevice + i).arg(i % 5 + 1);
    return list;
}

// Paints one selected row on white. The focus state is the only thing that varies between calls,
// so any difference between two pictures from the same delegate comes from the focus frame.
QImage paintRow(const QStyledItemDelegate& delegate, bool focused)
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QStringLiteral("Maths"));
    QImage image(120, 30, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = QStyle::State_Enabled | QStyle::State_Selected;
    if (focused)
        option.state |= QStyle::State_HasFocus;
    delegate.paint(&painter, option, model.index(0, 0));
    return image;
}

} // namespace

// Qt Test runs each private slot as a case of its own, and a slot ending in "_data" supplies the
// rows for the slot of the same name. Every case builds its own widgets, so none depends on what
// another left behind.
class TestClassLists : public QObject
{
    Q_OBJECT

private slots:
    void rowsCarryTheirTextAndDeleteButton()
    {
        VloComboBox box(nullptr);
        box.addItemWidget("Temp", false);
        box.addItemWidget("Music", true);
        box.addItemWidget("Maths", false);
        QCOMPARE(rowTexts(box), QStringList({"Temp", "Music", "Maths"}));
        // The box's own item texts stay empty: the text lives in the row widget.
        QCOMPARE(box.itemText(1), QString());
        QCOMPARE(box.rowText(-1), QString());
        QCOMPARE(box.rowText(3), QString());
        const QList<ItemWidget*> rows = rowWidgets(box);
        // isVisibleTo() is asked because the box is never shown here; isVisible() would be false
        // for every button.
        QVERIFY(!deleteButton(rows[0])->isVisibleTo(rows[0]));
        QVERIFY(deleteButton(rows[1])->isVisibleTo(rows[1]));
        QVERIFY(!deleteButton(rows[2])->isVisibleTo(rows[2]));
    }

    // Deletion goes by text, not by the row that was clicked: with "Art" in rows 1 and 3, the
    // button of row 3 removes row 1.
    void deleteTakesTheUpperRowWithThatText()
    {
        VloComboBox box(nullptr);
        for (const QString& text : QStringList{"Temp", "Art", "Geo", "Art"})
            box.addItemWidget(text, text != "Temp");
        const QList<ItemWidget*> rows = rowWidgets(box);
        // A QPointer turns null when its object is destroyed, which lets the case see that the row
        // widget is really gone.
        QPointer<ItemWidget> upper(rows[1]);
        deleteButton(rows[3])->click();
        QCOMPARE(rowTexts(box), QStringList({"Temp", "Geo", "Art"}));
        // The removed row's widget goes with it once its own click has returned.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(upper.isNull());
        // The remaining "Art" row still has the widget whose button was clicked.
        QCOMPARE(rowWidgets(box)[2], rows[3]);

        // A text that matches no row must leave the list as it is.
        emit rows[2]->sigDelete("Nothing like it");
        QCOMPARE(rowTexts(box), QStringList({"Temp", "Geo", "Art"}));
    }

    void deletingAnotherRowKeepsTheChosenSubject()
    {
        VloComboBox box(nullptr);
        box.setEditable(true);
        for (const QString& text : QStringList{"Temp", "Art", "Geo", "Maths"})
            box.addItemWidget(text, text == "Art" || text == "Geo");
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // These three calls stand in for a user's choice, as setCurrentIndex() alone does not emit
        // activated().
        box.view()->setCurrentIndex(box.model()->index(2, 0));
        box.setCurrentIndex(2);
        emit box.activated(2);
        QCOMPARE(box.currentText(), QStringLiteral("Geo"));

        // Removing row 1 moves "Geo" from row 2 to row 1, so the current index has to move with it
        // to keep the same subject.
        deleteButton(rowWidgets(box)[1])->click();
        QCOMPARE(rowTexts(box), QStringList({"Temp", "Geo", "Maths"}));
        QCOMPARE(box.currentText(), QStringLiteral("Geo"));
        QCOMPARE(box.rowText(box.currentIndex()), QStringLiteral("Geo"));

        // The chosen subject itself goes: the field empties and no row stays current.
        deleteButton(rowWidgets(box)[1])->click();
        QCOMPARE(rowTexts(box), QStringList({"Temp", "Maths"}));
        QCOMPARE(box.currentIndex(), -1);
        QCOMPARE(box.currentText(), QString());
    }

    void choosingARowFillsTheField()
    {
        VloComboBox box(nullptr);
        box.setEditable(true);
        for (const QString& text : QStringList{"Temp", "Music", "Maths"})
            box.addItemWidget(text, false);
        box.setCurrentIndex(-1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        box.showPopup();
        QListView* view = qobject_cast<QListView*>(box.view());
        VLO_TRY_VERIFY(view->isVisible());
        view->setCurrentIndex(box.model()->index(2, 0));
        box.setCurrentIndex(2);
        emit box.activated(2);
        QCOMPARE(box.currentText(), QStringLiteral("Maths"));
        // Nothing in this case closes the list, so the box itself has to do so once a row is
        // chosen.
        VLO_TRY_VERIFY(!view->isVisible());
    }

    // With no current row, the first Down reaches row 0 and the second row 1. The wheel case
    // starts at row 1, and one notch down (-120) leads to row 2.
    void rowsChosenWithoutThePopupFillTheField_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("row");
        QTest::newRow("arrow down twice") << "down" << 1;
        QTest::newRow("wheel") << "wheel" << 2;
    }
    void rowsChosenWithoutThePopupFillTheField()
    {
        QFETCH(QString, way);
        QFETCH(int, row);
        VloComboBox box(nullptr);
        box.setEditable(true);
        for (const QString& text : QStringList{"Temp", "Music", "Maths"})
            box.addItemWidget(text, false);
        box.setCurrentIndex(way == "wheel" ? 1 : -1);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        if (way == "down") {
            QTest::keyClick(box.lineEdit(), Qt::Key_Down);
            QTest::keyClick(box.lineEdit(), Qt::Key_Down);
        } else {
            const QPoint inside(5, 5);
            QWheelEvent wheel(inside, box.mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&box, &wheel);
        }
        QCOMPARE(box.currentIndex(), row);
        // The box's own item texts are empty, so the field matches only if the box copies the text
        // from the row widget.
        QCOMPARE(box.currentText(), box.rowText(row));
    }

    // An editable QComboBox by default adds the typed text as a new row on Return; here the text
    // must stay in the field and the count at 1.
    void enterAddsNoRow()
    {
        VloComboBox box(nullptr);
        box.setEditable(true);
        box.addItemWidget("Temp", false);
        box.setCurrentIndex(-1);
        box.show();
        QTest::keyClicks(box.lineEdit(), "Music");
        QTest::keyClick(box.lineEdit(), Qt::Key_Return);
        QCOMPARE(box.count(), 1);
        QCOMPARE(box.currentText(), QStringLiteral("Music"));
    }

    void rowsArePaintedWithoutFocusFrame()
    {
        NoFocusFrameDelegate delegate(nullptr);
        QCOMPARE(paintRow(delegate, true), paintRow(delegate, false));
        // The plain delegate would differ here, or the comparison above shows nothing.
        QStyledItemDelegate plain;
        QVERIFY(paintRow(plain, true) != paintRow(plain, false));
    }

    // A table row holds three students. Four students fill two rows, the second with one student
    // and six empty cells. Sixty-one fill all 20 rows, which end with devices 57 to 59, so the
    // last student, device 60, is not shown.
    void studentTableLayout_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("filledRows");
        QTest::addColumn<QStringList>("lastRow");
        QTest::newRow("4 students") << 4 << 2 << QStringList({"4", "4", "name4", "", "", "", "", "", ""});
        QTest::newRow("61 students") << 61 << 20
                                     << QStringList(
                                            {"57", "3", "name57", "58", "4", "name58", "59", "5", "name59"});
    }
    void studentTableLayout()
    {
        QFETCH(int, count);
        QFETCH(int, filledRows);
        QFETCH(QStringList, lastRow);
        // Declared before the view, so the services outlive it: locals are destroyed in reverse
        // order.
        WidgetTestApp app;
        // Device numbers 1..count in the 4-student case, 0..60 in the 61-student one.
        const int first = count > 60 ? 0 : 1;
        const int classId = WidgetTestApp::addClass("7B", students(count, first));
        // Excludes both the failure value -1 and 0, the id under which the view shows the
        // temporary class.
        QVERIFY(classId > 0);
        VloClassTableViewWidget view(classId, nullptr);
        auto* table = view.findChild<QTableWidget*>();
        QCOMPARE(table->rowCount(), 20);
        QCOMPARE(table->columnCount(), 9);
        QCOMPARE(view.size(), QSize(920, 780));
        // The three headings repeat every three columns: 3 starts the second student, while 7 and
        // 8 are the third one's group and name.
        QCOMPARE(table->horizontalHeaderItem(3)->text(), QStringLiteral("DeviceNum"));
        QCOMPARE(table->horizontalHeaderItem(7)->text(), QStringLiteral("stuGroup"));
        QCOMPARE(table->horizontalHeaderItem(8)->text(), QStringLiteral("StuName"));
        QCOMPARE(tableRow(table, 0).mid(0, 3),
                 QStringList({QString::number(first), "1", "name" + QString::number(first)}));
        QCOMPARE(tableRow(table, filledRows - 1), lastRow);
        for (int row = filledRows; row < 20; ++row)
            QCOMPARE(tableRow(table, row), QStringList(QVector<QString>(9).toList()));
        // Number and group are centred, the name is not; nothing is editable.
        QTableWidgetItem* device = table->item(0, 0);
        QCOMPARE(device->textAlignment(), int(Qt::AlignCenter));
        QVERIFY(table->item(0, 2)->textAlignment() != int(Qt::AlignCenter));
        QVERIFY(!(device->flags() & Qt::ItemIsEditable));
    }

    // The one student set in memory must not appear: for class 0 the table makes up students 1 to
    // 60, each with its number as both device and group.
    void temporaryClassShowsSixtyStudents()
    {
        WidgetTestApp app;
        std::set<sStudentInfo> temp{{5, 2, "Kept in memory"}};
        VloClass::instance()->initTempClassInfo(temp);
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm")));
        // Installed only while the view is constructed, so headings and student names must get
        // their translation there.
        QCoreApplication::installTranslator(&translator);
        VloClassTableViewWidget view(0, nullptr);
        QCoreApplication::removeTranslator(&translator);
        auto* table = view.findChild<QTableWidget*>();
        QCOMPARE(tableRow(table, 0), QStringList({"1", "1", "学生1", "2", "2", "学生2", "3", "3", "学生3"}));
        QCOMPARE(tableRow(table, 19).mid(6), QStringList({"60", "60", "学生60"}));
        QCOMPARE(table->findItems("Kept in memory", Qt::MatchExactly).size(), 0);
        QCOMPARE(table->horizontalHeaderItem(0)->text(), QStringLiteral("设备编号"));
    }

    void unreadableStudentsLeaveTheTableEmpty()
    {
        WidgetTestApp app;
        const int classId = WidgetTestApp::addClass("7B", students(3, 1));
        // The class is stored first and its student table dropped afterwards, so the id is known
        // but reading the students fails.
        QVERIFY(app.execStorage("drop table T_VLO_STU"));
        VloClassTableViewWidget view(classId, nullptr);
        auto* table = view.findChild<QTableWidget*>();
        QCOMPARE(tableRow(table, 0), QStringList(QVector<QString>(9).toList()));
        QVERIFY(!view.showClass(classId));
    }

    void closeButtonEndsTheTable()
    {
        WidgetTestApp app;
        VloClassTableViewWidget view(0, nullptr);
        // Set up before exec(), which does not return until the table is closed.
        VloModalAnswer answer(VloModalAnswer::clickButton("m_pCloseBtn"));
        QCOMPARE(view.exec(), 0);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
};

// The Q_OBJECT class is declared in a .cpp, so its moc file has to be included after it.
QTEST_MAIN(TestClassLists)
#include "tst_widgets_classlists.moc"
