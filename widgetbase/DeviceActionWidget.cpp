/*
 * Lays out a device list beside a column of buttons and keeps two linked modes, person or group
 * and single or compare. Clicks on Compare and the group toggle run through compareStep and
 * groupStep, which update the widgets first and then emit the matching signal; Preview and Insert
 * are forwarded directly.
 */
#include "DeviceActionWidget.h"

#include "VloDeviceListView.h"
#include "VloUtility.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

DeviceActionWidget::DeviceActionWidget(const std::deque<QString>& devices, const QList<int>& selection,
                                       bool group, bool compare, QWidget* parent)
    : QssWidget(parent), m_pDeviceList(new VloDeviceListView(this)),
      m_pPreviewBtn(new QPushButton(tr("Preview"))), m_pCompareBtn(new QPushButton(tr("Compare"))),
      m_pGroupBtn(new QPushButton), m_pInsertBtn(new QPushButton(tr("Insert"))), m_group(group)
{
    // The classroom widgets library carries this style sheet; the panel shares it.
    setStyleSheet(ReadAllText(":/qss/vlodevicewidget.qss"));
    m_pCompareBtn->setCheckable(true);
    m_pGroupBtn->setObjectName("pushButtonGroup");
    // The button names the mode a click leads to, not the current one: in group mode it reads
    // "Person".
    m_pGroupBtn->setText(m_group ? tr("Person") : tr("Group"));
    m_pCompareBtn->setEnabled(!m_group);
    m_pDeviceList->setItemMode(m_group ? 1 : 0);

    auto* column = new QWidget;
    auto* buttons = new QVBoxLayout(column);
    buttons->setContentsMargins(20, 20, 20, 0);
    buttons->setSpacing(20);
    buttons->addWidget(m_pPreviewBtn);
    buttons->addWidget(m_pCompareBtn);
    buttons->addWidget(m_pGroupBtn);
    buttons->addWidget(m_pInsertBtn);
    buttons->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(m_pDeviceList);
    row->addWidget(column);

    // This connection must exist before clicked is emitted by hand below, or the initial compare
    // state would not reach compareStep.
    connect(m_pCompareBtn, &QPushButton::clicked, this, &DeviceActionWidget::compareStep);
    connect(m_pPreviewBtn, &QPushButton::clicked, this, &DeviceActionWidget::sigPreviewClicked);
    connect(m_pGroupBtn, &QPushButton::clicked, this, &DeviceActionWidget::groupStep);
    connect(m_pInsertBtn, &QPushButton::clicked, this, &DeviceActionWidget::sigInsertClicked);
    // Applies the initial compare state.
    emit m_pCompareBtn->clicked(compare);

    const QScreen* screen = QGuiApplication::primaryScreen();
    // The width is 86% of the primary screen, cut to whole pixels: 1920 gives 1651.2, so 1651.
    setFixedSize(int(screen->geometry().width() * 0.86), 370);
    setOnlineDevices(devices, group);
    setSelection(selection);
}

DeviceActionWidget::~DeviceActionWidget() = default;

void DeviceActionWidget::setOnlineDevices(const VloDeviceDataArray&, bool) {}

void DeviceActionWidget::setSelection(const QList<int>&) {}

void DeviceActionWidget::compareStep(bool compare)
{
    // Emitting clicked by hand does not change the check mark, so it is set here. setChecked emits
    // toggled but not clicked, so this slot is not entered again.
    m_pCompareBtn->setChecked(compare);
    if (compare) {
        m_pDeviceList->setSelectionMode(QAbstractItemView::MultiSelection);
    } else {
        m_pDeviceList->setSelectionMode(QAbstractItemView::SingleSelection);
        if (!m_selection.isEmpty())
            setSelection({m_selection.first()});
    }
    emit sigCompareClicked(compare);
}

void DeviceActionWidget::groupStep()
{
    // The flip comes first because everything below reads the new mode. Going from person to
    // group, listeners receive sigCompareClicked(false) before sigGroupClicked(true); going back
    // emits only sigGroupClicked(false) and leaves compare off.
    m_group = !m_group;
    if (m_group) {
        m_pGroupBtn->setText(tr("Person"));
        // Groups are never compared.
        emit m_pCompareBtn->clicked(false);
    } else {
        m_pGroupBtn->setText(tr("Group"));
    }
    m_pCompareBtn->setEnabled(!m_group);
    m_pDeviceList->setItemMode(m_group ? 1 : 0);
    emit sigGroupClicked(m_group);
}
