/*
 * Paints the style's PE_Widget primitive, without which Qt ignores a style sheet background on a
 * QWidget subclass.
 */
#include "CVelloWidget.h"

#include <QPainter>
#include <QStyleOption>

CVelloWidget::CVelloWidget(QWidget* parent, Qt::WindowFlags f) : QWidget(parent, f) {}

CVelloWidget::~CVelloWidget() = default;

void CVelloWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
