/*
 * Passes the parent on to QWidgetAction and adds no behaviour of its own.
 */
#include "customWidgetAction.h"

customWidgetAction::customWidgetAction(QObject* parent) : QWidgetAction(parent) {}

customWidgetAction::~customWidgetAction() = default;
