#pragma once

#include <QWidget>

// The interaction program's own style-sheet widget: a plain widget that paints its style-sheet
// background, so that rules by object name and `setStyleSheet` apply to it and its subclasses.
class QssWidget : public QWidget
{
    Q_OBJECT
public:
    explicit QssWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    // Subclasses that paint more call this first.
    void paintEvent(QPaintEvent* event) override;
};
