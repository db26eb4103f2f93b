/*
 * Keeps the scale text and builds the zoom panel from it when a menu asks for one, passing the
 * panel's two click signals on as its own.
 */
#include "ZoomInAction.h"

#include "ZoomInActionWidget.h"

ZoomInAction::ZoomInAction(const QString& scaleText, QObject* parent)
    : customWidgetAction(parent), m_scaleText(scaleText)
{
}

ZoomInAction::~ZoomInAction() = default;

void ZoomInAction::setScaleText(const QString& text)
{
    // Stored even without a panel, so that one made later starts with the latest text; m_panel
    // turns null when its panel is deleted.
    m_scaleText = text;
    if (m_panel)
        m_panel->setScaleText(text);
}

QWidget* ZoomInAction::createWidget(QWidget* parent)
{
    m_panel = new ZoomInActionWidget(m_scaleText, parent);
    connect(m_panel, &ZoomInActionWidget::sigClickedZoomIn, this, &ZoomInAction::sigClickedZoomIn);
    connect(m_panel, &ZoomInActionWidget::sigClickedZoomOut, this, &ZoomInAction::sigClickedZoomOut);
    return m_panel;
}
