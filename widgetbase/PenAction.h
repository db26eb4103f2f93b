/*
 * Declares an action that keeps the start width and colour for its panel and reports the user's
 * choices as enum values.
 */
#pragma once

#include "VloPenDefine.h"
#include "customWidgetAction.h"

// The pen's panel action (penActionWiget).
class VLO_WIDGETBASE_EXPORT PenAction : public customWidgetAction
{
    Q_OBJECT
public:
    PenAction(const int& widthIndex, const int& colourIndex, QObject* parent);
    ~PenAction() override;

signals:
    void clickedColorBtn(ePenColor colour);
    void clickedPenWidthBtn(ePenWidth width);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    // Both are handed to the panel as its start selection.
    int m_widthIndex;
    int m_colourIndex;
};
