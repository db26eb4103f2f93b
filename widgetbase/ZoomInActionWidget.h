#pragma once

#include "QssWidget.h"

class QLabel;

// The zoom panel: zoom out, the scale, zoom in.
class VLO_WIDGETBASE_EXPORT ZoomInActionWidget : public QssWidget
{
    Q_OBJECT
public:
    ZoomInActionWidget(const QString& scaleText, QWidget* parent);
    ~ZoomInActionWidget() override;

    void setScaleText(const QString& text);

signals:
    void sigClickedZoomIn();
    void sigClickedZoomOut();

private:
    QLabel* m_pScaleLabel;
};
