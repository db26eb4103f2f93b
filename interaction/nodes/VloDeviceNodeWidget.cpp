/*
 * Builds the page and turns button clicks and list presses into its signals; device states are
 * read from the node status store, directly or through the model. List presses and the preview
 * button both end in sigClickedNodeDeviceList. Compare mode is spread over three objects: the
 * button's checked flag, the list's selection mode and the delegate's disc flag.
 * onCompareClicked() sets the last two, and setWriteMode() goes through it to switch compare off.
 * A refresh resets the model and drops the selection, so rows must be selected after it, not
 * before.
 */
#include "VloDeviceNodeWidget.h"

#include "VloAppSettings.h"
#include "VloDeviceNodeDelegate.h"
#include "VloDeviceNodeListView.h"
#include "VloDeviceNodeModel.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloNodeResources.h"
#include "VloUtility.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton* makeButton(QWidget* page, const char* name, bool checkable)
{
    auto* button = new QPushButton(page);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    return button;
}

} // namespace

VloDeviceNodeWidget::VloDeviceNodeWidget(QWidget* parent) : QssWidget(parent)
{
    // The style sheet read below and the delegate's pictures are resource paths, so the
    // registration has to come first.
    VloNodeResources::init();

    m_pOnlineLabel = new QLabel(this);
    m_pOnlineLabel->setAlignment(Qt::AlignCenter);
    m_pStuListGap = new QWidget(this);
    m_pStuListGap->setFixedHeight(kStuListGapHeight);

    m_pModel = new VloDeviceNodeModel(this);
    m_pDelegate = new VloDeviceNodeDelegate(this);
    m_pNodeList = new VloDeviceNodeListView(this);
    m_pNodeList->setObjectName(QStringLiteral("m_pCanvasPreview"));
    m_pNodeList->setCursor(Qt::PointingHandCursor);
    m_pNodeList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_pNodeList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pNodeList->setMouseTracking(true);
    m_pNodeList->setViewMode(QListView::ListMode);
    m_pNodeList->setModel(m_pModel);
    m_pNodeList->setItemDelegate(m_pDelegate);

    // Compare and statistics are checkable: their clicked signal carries the new state. The other
    // buttons only report the press.
    m_pushButtonCompare = makeButton(this, "m_pushButtonCompare", true);
    m_pushButtonPreview = makeButton(this, "m_pushButtonPreview", false);
    m_pushButtonWriteEnd = makeButton(this, "m_pushButtonWriteEnd", false);
    m_pushButtonAnaylize = makeButton(this, "m_pushButtonAnaylize", true);
    m_pushButtonReset = makeButton(this, "m_pushButtonReset", false);
    m_pushButtonVoteEnd = makeButton(this, "m_pushButtonVoteEnd", false);

    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vlodevicenodewidget.qss")));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pOnlineLabel);
    layout->addWidget(m_pStuListGap);
    layout->addWidget(m_pNodeList);
    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(30, 20, 30, 20);
    buttons->setSpacing(10);
    buttons->addWidget(m_pushButtonCompare);
    buttons->addWidget(m_pushButtonPreview, 0, Qt::AlignRight);
    buttons->addWidget(m_pushButtonWriteEnd);
    buttons->addWidget(m_pushButtonAnaylize);
    buttons->addWidget(m_pushButtonReset);
    buttons->addWidget(m_pushButtonVoteEnd);
    layout->addLayout(buttons);

    connect(m_pNodeList, &VloDeviceNodeListView::sigClickDeviceNodeList, this,
            &VloDeviceNodeWidget::sigClickedNodeDeviceList);
    connect(m_pushButtonCompare, &QPushButton::clicked, this, &VloDeviceNodeWidget::onCompareClicked);
    connect(m_pushButtonPreview, &QPushButton::clicked, this, &VloDeviceNodeWidget::onPreviewClicked);
    // Signal to signal: the clicked flag is dropped here, while sigShowChoiseResult below takes it
    // as its argument.
    connect(m_pushButtonWriteEnd, &QPushButton::clicked, this, &VloDeviceNodeWidget::sigWriteEnd);
    connect(m_pushButtonAnaylize, &QPushButton::clicked, this, &VloDeviceNodeWidget::sigShowChoiseResult);
    connect(m_pushButtonReset, &QPushButton::clicked, this, &VloDeviceNodeWidget::onResetClicked);
    connect(m_pushButtonVoteEnd, &QPushButton::clicked, this, &VloDeviceNodeWidget::sigVoteEnd);

    // The label shows 0 until setWriteMode() or a caller brings the real count.
    setOnlineCount(0);
    // Missing file or key: 0, no band.
    m_pStuListGap->setVisible(VloAppSettings::value(QStringLiteral("StuList")).toInt() != 0);
}

VloDeviceNodeWidget::~VloDeviceNodeWidget() = default;

void VloDeviceNodeWidget::refreshNodes()
{
    m_pModel->refresh();
}

void VloDeviceNodeWidget::setOnlineCount(int count)
{
    m_pOnlineLabel->setText(QStringLiteral("%1%2%3").arg(tr("Online")).arg(count).arg(tr("People")));
}

void VloDeviceNodeWidget::setWriteMode(bool write)
{
    m_pushButtonCompare->setVisible(write);
    m_pushButtonPreview->setVisible(write);
    m_pushButtonWriteEnd->setVisible(write);
    m_pushButtonAnaylize->setVisible(!write);
    m_pushButtonReset->setVisible(!write);
    m_pushButtonVoteEnd->setVisible(!write);

    // setChecked() does not emit clicked, so it is emitted by hand. That runs
    // onCompareClicked(false), which restores single selection, removes the discs and sends
    // sigCompare(false). It has to happen before the list is disabled below, so that receivers
    // still find it enabled.
    if (m_pushButtonCompare->isChecked()) {
        emit m_pushButtonCompare->clicked(false);
        m_pushButtonCompare->setChecked(false);
    }
    // Sends sigShowChoiseResult(false) in the same way. With both buttons unchecked a mode change
    // sends neither signal.
    if (m_pushButtonAnaylize->isChecked()) {
        emit m_pushButtonAnaylize->clicked(false);
        m_pushButtonAnaylize->setChecked(false);
    }
    setOnlineCount(VloDeviceNodeStatusDS::instance()->getOnlineCount());
    // In vote mode the list ignores presses.
    m_pNodeList->setEnabled(write);
}

void VloDeviceNodeWidget::setStuListVisible(bool visible)
{
    m_pStuListGap->setVisible(visible);
}

// In single selection each step replaces the row before it: 5, 9, 2 leaves only device 2, in row
// 1. No device list is emitted, since the list reports presses and not selection changes.
void VloDeviceNodeWidget::selectNodes(const QList<int>& deviceNumbers)
{
    m_pNodeList->clearSelection();
    VloDeviceNodeStatusDS* store = VloDeviceNodeStatusDS::instance();
    // A number the list does not hold gives an invalid index: no current row.
    for (int number : deviceNumbers)
        m_pNodeList->setCurrentIndex(m_pModel->index(store->nodeDeviceIndex(number)));
}

// Presses that a child ignores, such as those on the label, arrive here too.
void VloDeviceNodeWidget::mousePressEvent(QMouseEvent* event)
{
    emit sigUseWindow();
    QWidget::mousePressEvent(event);
}

// Through the refresh, a resize also drops the selection and the current row.
void VloDeviceNodeWidget::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    refreshNodes();
}

// Walks the store's positions, not the selection, so the numbers come in row order. With nobody
// online an empty list is still sent.
void VloDeviceNodeWidget::onPreviewClicked()
{
    VloDeviceNodeStatusDS* store = VloDeviceNodeStatusDS::instance();
    QList<int> online;
    // A position past the class's device-number list reads as offline.
    for (int pos = 0; pos < VloDeviceNodeStatusDS::kNodeCount; ++pos) {
        if (store->nodeDeviceStatus(pos, true))
            online << store->nodeDeviceNum(pos, true);
    }
    emit sigClickedNodeDeviceList(online);
    m_pNodeList->clearSelection();
}

// Selection mode and discs change before the refresh, whose model reset redraws the rows and
// clears the selection, so compare both starts and ends with nothing selected. sigCompare goes
// last, when the list is already in its new state.
void VloDeviceNodeWidget::onCompareClicked(bool on)
{
    m_pNodeList->setSelectionMode(on ? QAbstractItemView::MultiSelection
                                     : QAbstractItemView::SingleSelection);
    m_pDelegate->setCheckMode(on);
    refreshNodes();
    emit sigCompare(on);
}

void VloDeviceNodeWidget::onResetClicked()
{
    emit sigResetVote();
    // This emits no clicked signal, hence the explicit one below; it is sent even when the
    // statistics were not showing.
    m_pushButtonAnaylize->setChecked(false);
    emit sigShowChoiseResult(false);
}
