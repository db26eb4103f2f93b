#pragma once

#include "QssWidget.h"
#include "VloPenDefine.h"

// The pen panel: three widths and a 3 x 3 grid of colours, the current ones checked.
class VLO_WIDGETBASE_EXPORT penActionWiget : public QssWidget
{
    Q_OBJECT
public:
    // An unknown width index checks the thin width, an unknown colour index black.
    penActionWiget(const int& widthIndex, const int& colourIndex, QWidget* parent);
    ~penActionWiget() override;

signals:
    void sigPenWidthClicked(ePenWidth width);
    void sigPenColorClicked(ePenColor colour);
};
