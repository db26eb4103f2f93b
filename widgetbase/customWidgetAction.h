#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QWidgetAction>

// The base of the toolbar's pop-up panel actions. The toolbar creates an action with the
// current values, connects to its signals and adds it to a pop-up menu; the menu asks it for
// its panel through createWidget, and the action forwards the panel's signals as its own, so
// the toolbar's connections exist before the panel does.
class VLO_WIDGETBASE_EXPORT customWidgetAction : public QWidgetAction
{
    Q_OBJECT
public:
    explicit customWidgetAction(QObject* parent);
    ~customWidgetAction() override;
};
