#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QWidget>

// A plain widget that paints its style-sheet background and border, so that rules such as
// "background" and "border-image" apply to it and to every class derived from it. Style sheets
// select it by its class name ("TitleBar QssWidget#TitleBarSeparator").
class VLO_WIDGETBASE_EXPORT QssWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QssWidget(QWidget* parent = nullptr, Qt::WindowFlags f = Qt::WindowFlags());
    ~QssWidget() override;

protected:
    // Derived classes that paint more call this first (or repeat it).
    void paintEvent(QPaintEvent* event) override;
};
