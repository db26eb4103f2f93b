/*
 * Builds a panel with the device list on the left and a column of buttons on the right, and turns
 * button clicks into the panel's own signals. The constructor's order matters: init creates the
 * children that setupUI lays out and setupConnection wires.
 */
#include "VloDeviceWidget.h"

#include "VloDeviceListView.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

VloDeviceWidget::VloDeviceWidget(QWidget* parent) : StretchWidget(parent)
{
    init();
    setupUI();
    setupConnection();
    // The empty braces set all 60 flags to zero. The array is gone when the constructor returns.
    unsigned char offline[60] = {};
    onOnlineStatus(offline);
}

VloDeviceWidget::~VloDeviceWidget() = default;

void VloDeviceWidget::onOnlineStatus(unsigned char*) {}

void VloDeviceWidget::init()
{
    m_pDeviceList = new VloDeviceListView(this);
    m_pPreviewBtn = new QPushButton(tr("Preview"), this);
    m_pCompareBtn = new QPushButton(tr("Compare"), this);
    m_pCompareBtn->setCheckable(true);
    m_pInsertBtn = new QPushButton(tr("Insert"), this);
}

void VloDeviceWidget::setupUI()
{
    setStyleSheet(ReadAllText(":/qss/vlodevicewidget.qss"));

    // Created without a parent: adding it to the row below makes it a child of the panel, and the
    // buttons in its column become its children.
    auto* side = new QWidget;
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(20);
    column->addWidget(m_pPreviewBtn);
    column->addWidget(m_pCompareBtn);
    column->addWidget(m_pInsertBtn);
    column->addStretch();

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(0);
    row->addWidget(m_pDeviceList);
    row->addWidget(side);
}

void VloDeviceWidget::setupConnection()
{
    // Connected before sigCompareClicked is forwarded, so directly connected receivers of that
    // signal already find the new selection mode.
    connect(m_pCompareBtn, &QPushButton::clicked, this, [this](bool checked) {
        m_pDeviceList->setSelectionMode(checked ? QAbstractItemView::MultiSelection
                                                : QAbstractItemView::SingleSelection);
    });
    connect(m_pPreviewBtn, &QPushButton::clicked, this, &VloDeviceWidget::sigPreviewClicked);
    connect(m_pInsertBtn, &QPushButton::clicked, this, &VloDeviceWidget::sigInsertClicked);
    connect(m_pCompareBtn, &QPushButton::clicked, this, &VloDeviceWidget::sigCompareClicked);
}
