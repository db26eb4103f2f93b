/*
 * Creates pen panels from two stored indexes and passes their width and colour clicks on as the
 * action's own signals.
 */
#include "PenAction.h"

#include "penActionWiget.h"

// The indexes are copied, so later changes to the caller's variables have no effect.
PenAction::PenAction(const int& widthIndex, const int& colourIndex, QObject* parent)
    : customWidgetAction(parent), m_widthIndex(widthIndex), m_colourIndex(colourIndex)
{
}

PenAction::~PenAction() = default;

QWidget* PenAction::createWidget(QWidget* parent)
{
    auto* panel = new penActionWiget(m_widthIndex, m_colourIndex, parent);
    connect(panel, &penActionWiget::sigPenWidthClicked, this, &PenAction::clickedPenWidthBtn);
    connect(panel, &penActionWiget::sigPenColorClicked, this, &PenAction::clickedColorBtn);
    return panel;
}
