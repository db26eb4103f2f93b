#pragma once

#include "VloCanvasWidgetGlobal.h"

#include <QWidget>

// A plain widget that lets style sheets paint its background.
class VLO_CANVASWIDGET_EXPORT CVelloWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CVelloWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~CVelloWidget() override;

protected:
    void paintEvent(QPaintEvent* event) override;
};
