/*
 * Shows a class's students in a read-only table, with three students side by side in a row. The
 * constructor creates the table, builds the layout around it and then calls showClass(), which
 * needs the table to exist. showClass() gathers the entries and numbers them from 0; addEntry()
 * turns that number into a cell position.
 */
#include "VloClassTableViewWidget.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloClass.h"
#include "VloShadowFrame.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <set>

namespace {

QTableWidgetItem* cell(const QString& text, bool centred)
{
    auto* item = new QTableWidgetItem(text);
    // Clearing the flag makes the item itself read-only, whatever edit triggers the table has.
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    if (centred)
        item->setTextAlignment(Qt::AlignCenter);
    return item;
}

} // namespace

VloClassTableViewWidget::VloClassTableViewWidget(int classId, QWidget* parent) : QDialog(parent)
{
    m_titleBar = new TitleBar(
        *this, TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_CLOSE), 0);
    m_titleBar->setFixedHeight(40);
    m_titleBar->setLeftTitle(QObject::tr("lookclass"));

    m_table = new QTableWidget(kRows, kColumns);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    // One group of three headings for each student block; addEntry() fills the same three columns
    // in this order.
    for (int block = 0; block < kColumns / 3; ++block)
        headers << QObject::tr("DeviceNum") << QObject::tr("stuGroup") << QObject::tr("StuName");
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->setVisible(false);
    m_table->horizontalHeader()->setFixedHeight(40);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_table->horizontalHeader()->setSectionsClickable(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setFocusPolicy(Qt::NoFocus);

    m_closeButton = new QPushButton(QObject::tr("close"));
    m_closeButton->setObjectName(QStringLiteral("m_pCloseBtn"));

    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vloclasstableview.qss")));
    auto* bottomRow = new QHBoxLayout;
    bottomRow->setContentsMargins(0, 17, 20, 25);
    bottomRow->setSpacing(0);
    bottomRow->addStretch();
    bottomRow->addWidget(m_closeButton);

    auto* background = new QssWidget;
    background->setObjectName(QStringLiteral("pBackWidget"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(background);
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(m_titleBar);
    inner->addWidget(m_table);
    inner->addLayout(bottomRow);

    // The window type stays a dialog, so that a parent given by a caller never turns it into a
    // child widget.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowMaximizeButtonHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(920, 780);
    setContentsMargins(10, 10, 10, 10);

    showClass(classId);
    connect(m_closeButton, &QPushButton::clicked, this, &QWidget::close);
}

VloClassTableViewWidget::~VloClassTableViewWidget() = default;

// Fills the table and returns false when VloClass does not deliver the students. Class 0 first
// gets kMaxEntries generated entries, numbered from 1 with device and group alike; they stay
// whatever the query then returns, since a full table takes no more.
bool VloClassTableViewWidget::showClass(int classId)
{
    int entry = 0;
    if (classId == 0) {
        for (int n = 1; n <= kMaxEntries; ++n)
            addEntry(entry++, QString::number(n), QString::number(n),
                     QObject::tr("student") + QString::number(n));
    }
    // The set yields the students in the order defined by sStudentInfo's comparison, so that
    // comparison decides their order in the table, and students it treats as equal appear once.
    std::set<sStudentInfo> students;
    if (!VloClass::instance()->getClassStuInfo(classId, students))
        return false;
    for (const sStudentInfo& student : students) {
        if (entry >= kMaxEntries)
            break;
        addEntry(entry++, QString::number(student.DeviceId), QString::number(student.GroupId),
                 QString::fromStdString(student.StudentName));
    }
    return true;
}

void VloClassTableViewWidget::addEntry(int entry, const QString& device, const QString& group,
                                       const QString& name)
{
    if (entry >= kMaxEntries)
        return;
    // Entries run across before they run down: entry 4 goes to row 1, columns 3 to 5, and entry 5
    // to the same row from column 6.
    const int row = entry / 3;
    const int column = 3 * (entry % 3);
    // The table takes ownership of the items, so they are not deleted here.
    m_table->setItem(row, column, cell(device, true));
    m_table->setItem(row, column + 1, cell(group, true));
    m_table->setItem(row, column + 2, cell(name, false));
}

void VloClassTableViewWidget::setVisible(bool visible)
{
    // The shadow is prepared on the change from hidden to shown, before the base class shows the
    // dialog.
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QDialog::setVisible(visible);
}

void VloClassTableViewWidget::paintEvent(QPaintEvent* event)
{
    VloShadowFrame::paintBand(this);
    QWidget::paintEvent(event);
}
