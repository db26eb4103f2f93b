#pragma once

#include <QWidget>

// A widget that paints its style-sheet background, so rules such as "background" apply to it
// and to the classes derived from it.
class QssWidget : public QWidget
{
    Q_OBJECT

public:
    explicit QssWidget(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

protected:
    void paintEvent(QPaintEvent* event) override;
};
