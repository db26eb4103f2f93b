/*
 * Draws the style's widget primitive itself, because a QWidget subclass does not otherwise paint
 * its style sheet's background.
 */
#include "QssWidget.h"

#include <QPainter>
#include <QStyleOption>

QssWidget::QssWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void QssWidget::paintEvent(QPaintEvent*)
{
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
