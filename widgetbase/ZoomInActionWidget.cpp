/*
 * Builds the zoom panel, a title above a row of zoom-out button, scale label and zoom-in button,
 * and turns button clicks into signals. It computes no scale itself: a click changes nothing here
 * until the receiver calls setScaleText.
 */
#include "ZoomInActionWidget.h"

#include "VloUtility.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ZoomInActionWidget::ZoomInActionWidget(const QString& scaleText, QWidget* parent)
    : QssWidget(parent), m_pScaleLabel(new QLabel(scaleText))
{
    setStyleSheet(ReadAllText(":/qss/zoominaction.qss"));

    // The labels and buttons are made without a parent; installing the outer layout on the panel
    // makes it their parent, so they are deleted with it.
    auto* title = new QLabel(tr("ZoomIn"));
    title->setObjectName("pTitleLabel");
    title->setContentsMargins(20, 0, 0, 0);
    m_pScaleLabel->setObjectName("pSacleFactorLabel");
    m_pScaleLabel->setAlignment(Qt::AlignCenter);
    auto* zoomIn = new QPushButton;
    zoomIn->setObjectName("pZoomInBtn");
    auto* zoomOut = new QPushButton;
    zoomOut->setObjectName("pZoomOutBtn");

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(zoomOut);
    row->addWidget(m_pScaleLabel);
    row->addWidget(zoomIn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(title);
    layout->addLayout(row);
    // Takes up spare height, so the title and the row stay at the top.
    layout->addStretch();

    connect(zoomIn, &QPushButton::clicked, this, &ZoomInActionWidget::sigClickedZoomIn);
    connect(zoomOut, &QPushButton::clicked, this, &ZoomInActionWidget::sigClickedZoomOut);
}

ZoomInActionWidget::~ZoomInActionWidget() = default;

void ZoomInActionWidget::setScaleText(const QString& text)
{
    m_pScaleLabel->setText(text);
}
