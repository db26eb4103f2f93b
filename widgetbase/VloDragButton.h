#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QPushButton>

// A button-shaped drag handle: every mouse press, move and release passes through to the
// parent, which moves its window. The button never shows a pressed state and never clicks.
class VLO_WIDGETBASE_EXPORT VloDragButton : public QPushButton
{
public:
    explicit VloDragButton(QWidget* parent = nullptr);
    ~VloDragButton() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
};
