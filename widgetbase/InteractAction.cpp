/*
 * Creates interaction panels and passes their four click signals on as its own, so callers connect
 * to the action and need not know the panel.
 */
#include "InteractAction.h"

#include "InteractActionWidget.h"

InteractAction::InteractAction(int status, QObject* parent) : customWidgetAction(parent), m_status(status) {}

InteractAction::~InteractAction() = default;

QWidget* InteractAction::createWidget(QWidget* parent)
{
    // A panel starts from the status stored at construction.
    auto* panel = new InteractActionWidget(m_status, parent);
    connect(panel, &InteractActionWidget::sigClickedWrite, this, &InteractAction::sigClickedWrite);
    connect(panel, &InteractActionWidget::sigClickedVote, this, &InteractAction::sigClickedVote);
    connect(panel, &InteractActionWidget::sigClickedMulitVote, this, &InteractAction::sigClickedMulitVote);
    connect(panel, &InteractActionWidget::sigClickedAnswer, this, &InteractAction::sigClickedAnswer);
    return panel;
}
