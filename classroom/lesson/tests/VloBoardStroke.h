#pragma once

#include "VelloCanvasWidget.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

// The teacher's mouse drawing one horizontal 200-pixel stroke on the board from (200, y), on the
// canvas's child there (its view) as a real press, moves and release would reach it.
namespace VloBoardStroke {
inline void draw(VelloCanvasWidget* canvas, int y)
{
    QWidget* target = canvas->childAt(200, y);
    if (!target)
        target = canvas;
    const QPoint start = target->mapFrom(canvas, QPoint(200, y));
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 10; ++step) {
        QMouseEvent move(QEvent::MouseMove, start + QPoint(step * 20, 0), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, start + QPoint(200, 0));
    QCoreApplication::processEvents(); // the queued record goes to the trail-save thread
}
} // namespace VloBoardStroke
