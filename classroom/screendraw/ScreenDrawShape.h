#pragma once

#include <QRect>
#include <QVector>

class QWidget;

// The X SHAPE regions of a top-level window, set through Qt's own xcb connection. The input
// shape decides where the window takes the mouse; the bounding shape where it exists on screen
// at all. Every call does nothing (and gives false) off X11, without the SHAPE extension or
// before the window has its native handle.
class ScreenDrawShape
{
public:
    enum Kind
    {
        Input,
        Bounding,
    };

    static bool available(const QWidget* window);

    // rects in the window's own coordinates; setting an empty list makes the shape empty.
    static bool set(QWidget* window, Kind kind, const QVector<QRect>& rects);
    static bool unite(QWidget* window, Kind kind, const QVector<QRect>& rects);
    static bool subtract(QWidget* window, Kind kind, const QVector<QRect>& rects);

    // Back to the whole window.
    static bool reset(QWidget* window, Kind kind);

    // Waits until the X server has carried out every request sent so far.
    static void sync();
};
