#pragma once

#include "VloShadowFrame.h"

#include <QWidget>

class QPaintEvent;

// The frameless, shadowed window every lesson tool dialog is: Base is QDialog for the modal
// ones and QWidget for the timer panel. The window keeps Base's own type (a dialog stays a
// dialog, so a parent never turns it into a child widget), leaves a band for the shadow around
// its content and paints the shadow there, and is set up for the screen's compositing state each
// time it is shown.
template <class Base> class VloToolWindow : public Base
{
public:
    explicit VloToolWindow(QWidget* parent) : Base(parent)
    {
        this->setWindowFlags(this->windowType() | Qt::FramelessWindowHint);
        this->setAttribute(Qt::WA_TranslucentBackground);
        const int band = VloShadowFrame::kBand;
        this->setContentsMargins(band, band, band, band);
    }

    void setVisible(bool visible) override
    {
        if (visible && !this->isVisible())
            VloShadowFrame::prepare(this);
        Base::setVisible(visible);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        VloShadowFrame::paintBand(this);
        Base::paintEvent(event);
    }
};
