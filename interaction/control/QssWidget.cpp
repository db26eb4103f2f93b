#include "QssWidget.h"

#include <QPainter>
#include <QStyleOption>

QssWidget::QssWidget(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) {}

void QssWidget::paintEvent(QPaintEvent*)
{
    // A plain QWidget ignores its style sheet's background; the style draws it for us.
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
}
