#pragma once

#include "VloWidgetBaseGlobal.h"

class QLayout;
class QRegion;
class QWidget;

// Sets the kit's frameless windows up for the screen they are shown on, from what
// VloCompositing says at that moment:
// - composited: the window is translucent and keeps its content inside the band its margins
//   leave (10 pixels), where it paints the soft shadow;
// - not composited: the window is opaque and has no band (no margin; it shrinks by the band and
//   keeps its content where it was), and a window mask gives it the shape of what it paints, so
//   rounded or cut-out pieces never show black where their alpha would have been.
// Windows call prepare() each time they are about to be shown, so a compositing manager started
// or stopped in between is honoured at the next show.
class VLO_WIDGETBASE_EXPORT VloShadowFrame
{
public:
    static const int kBand = 10;

    // Prepares `window`, about to be shown. `room` is the layout whose contents margins hold the
    // band; without one the window's own contents margins do. The band the window was built with
    // (its margins at the first call) comes back with compositing. Only hidden top-level windows
    // are touched.
    static void prepare(QWidget* window, QLayout* room = nullptr);
    // The width of the shadow band `widget` paints: kBand, or 0 once it was prepared for a screen
    // without compositing.
    static int band(const QWidget* widget);
    // Paints the shadow band of `window` when it has one (StretchWidget::drawShadow).
    static void paintBand(QWidget* window);
    // The part of `window` that it and its children paint, however translucent.
    static QRegion paintedRegion(QWidget* window);
};
