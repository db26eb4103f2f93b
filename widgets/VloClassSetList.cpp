/*
 * Opens or deletes a class depending on where along its row the click fell. The click handler
 * compares the cursor's x with the column limits, both ends included, and takes the class id from
 * the model. A confirmed deletion ends with the model reset and its first row selected.
 */
#include "VloClassSetList.h"

#include "CVloMessagebox.h"
#include "VloClass.h"
#include "VloClassSetListModel.h"
#include "VloClassTableViewWidget.h"

#include <QCursor>

VloClassSetList::VloClassSetList(QWidget* parent) : QListView(parent)
{
    connect(this, &QListView::clicked, this, &VloClassSetList::onClicked);
}

int VloClassSetList::selectedClassId()
{
    const QModelIndexList selected = selectedIndexes();
    if (selected.isEmpty())
        return -1;
    return selected.first().data(VloClassSetListModel::ClassIdRole).toInt();
}

void VloClassSetList::onClicked(const QModelIndex& index)
{
    if (!index.isValid())
        return;
    const int classId = index.data(VloClassSetListModel::ClassIdRole).toInt();
    const int x = mapFromGlobal(QCursor::pos()).x();
    // An x of 330 opens the table, for class 0 as well; an x of 400 starts a deletion, but not for
    // class 0.
    if (x >= kLookLeft && x <= kLookRight) {
        VloClassTableViewWidget table(classId, nullptr);
        table.exec();
    } else if (x >= kDeleteLeft && x <= kDeleteRight && classId != 0) {
        deleteClass(classId);
    }
}

void VloClassSetList::deleteClass(int classId)
{
    const QMessageBox::StandardButton answer =
        CVloMessagebox::question(QObject::tr("title"), QObject::tr("do you want delete?"),
                                 QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::NoButton, nullptr);
    if (answer != QMessageBox::Ok)
        return;
    VloClass::instance()->delClass(classId);
    // The class model drops the entry even when storage refuses, so the rows are shown anew
    // whatever the answer: a row must never stand for another class.
    auto* classes = dynamic_cast<VloClassSetListModel*>(model());
    if (!classes)
        return;
    // The reset also clears the view's selection, so a row is chosen again below; with an empty
    // list selectedClassId() then returns -1.
    classes->reset();
    if (classes->rowCount() > 0)
        setCurrentIndex(classes->index(0, 0));
}
