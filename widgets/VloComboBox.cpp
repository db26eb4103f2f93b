#include "VloComboBox.h"

#include "ItemWidget.h"
#include "NoFocusFrameDelegate.h"

#include <QListWidget>

namespace {
// Rows tall enough for the 14px names and the delete button.
constexpr int kRowHeight = 30;
} // namespace

VloComboBox::VloComboBox(QWidget* parent) : QComboBox(parent), m_listWidget(new QListWidget(this))
{
    m_listWidget->setItemDelegate(new NoFocusFrameDelegate(this));
    m_listWidget->setObjectName(QStringLiteral("m_listWidget"));
    m_listWidget->setStyleSheet(QStringLiteral("QListWidget{color:rgb(127, 0, 63);"
                                               "background-color:rgb(255, 255, 255);"
                                               "selection-color:white;"
                                               "selection-background-color:rgb(191, 31, 127);"
                                               "border:0px groove gray;padding:0px 0px;}"));
    connect(this, SIGNAL(activated(int)), this, SLOT(onCurrentIndexChanged(int)));
    setModel(m_listWidget->model());
    setView(m_listWidget);
    // Enter in the edit field would add rows without a row widget, whose text is lost.
    setInsertPolicy(QComboBox::NoInsert);
}

VloComboBox::~VloComboBox() = default;

void VloComboBox::addItemWidget(const QString& text, bool deletable)
{
    auto* row = new ItemWidget(text, deletable, this);
    connect(row, &ItemWidget::sigDelete, this, &VloComboBox::removeRow);
    auto* item = new QListWidgetItem(m_listWidget, 0);
    item->setSizeHint(QSize(row->sizeHint().width(), kRowHeight));
    m_listWidget->setItemWidget(item, row);
}

QString VloComboBox::rowText(int row) const
{
    auto* widget = qobject_cast<ItemWidget*>(m_listWidget->itemWidget(m_listWidget->item(row)));
    return widget ? widget->text() : QString();
}

void VloComboBox::onCurrentIndexChanged(int index)
{
    // The arrow keys and the wheel activate a row without going through the popup, whose own
    // current row would then be a stale one.
    if (index >= 0 && index < m_listWidget->count())
        m_listWidget->setCurrentRow(index);
    auto* widget = qobject_cast<ItemWidget*>(m_listWidget->itemWidget(m_listWidget->currentItem()));
    if (!widget)
        return;
    setEditText(widget->text());
    hidePopup();
}

void VloComboBox::removeRow(const QString& text)
{
    for (int row = 0; row < m_listWidget->count(); ++row) {
        if (rowText(row) != text)
            continue;
        // Taking a row out moves the box's current index, and the toolkit then writes the empty
        // item text into the field. The field keeps what it showed unless that subject goes.
        const bool wasCurrent = row == currentIndex();
        const QString shown = currentText();
        // The view releases the row widget with deleteLater: it is still inside the click of its
        // own delete button.
        delete m_listWidget->takeItem(row);
        if (wasCurrent)
            setCurrentIndex(-1);
        if (isEditable())
            setEditText(wasCurrent && shown == text ? QString() : shown);
        return;
    }
}
