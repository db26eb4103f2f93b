/*
 * Makes a new page list panel for each createWidget call, from the referenced page list as it is
 * then and the current row given at construction.
 */
#include "pageListAction.h"

#include "pageListWidget.h"

pageListAction::pageListAction(QList<QString>& pages, int current, QObject* parent)
    : customWidgetAction(parent), m_pages(pages), m_current(current)
{
}

pageListAction::~pageListAction() = default;

QWidget* pageListAction::createWidget(QWidget* parent)
{
    auto* panel = new pageListWidget(m_pages, m_current, parent);
    connect(panel, &pageListWidget::sigClickedItem, this, &pageListAction::sigClickedItem);
    return panel;
}
