#pragma once

#include "customWidgetAction.h"

// The eraser's panel: a slider that clears the board when it is released at its end.
class VLO_WIDGETBASE_EXPORT EraserAction : public customWidgetAction
{
    Q_OBJECT
public:
    explicit EraserAction(QObject* parent);
    ~EraserAction() override;

signals:
    void sigClearCanvas();

protected:
    QWidget* createWidget(QWidget* parent) override;
};
