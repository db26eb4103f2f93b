#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QMenu>

// A frameless, translucent pop-up menu that paints the kit's shadow band around its content
// (kept inside 10-pixel margins). Used as a plain QMenu: fix its size, add actions or widget
// actions, exec it at a global point.
class VLO_WIDGETBASE_EXPORT VloCustomenu : public QMenu
{
    Q_OBJECT
public:
    explicit VloCustomenu(QWidget* parent = nullptr);
    ~VloCustomenu() override;

    // Whether a menu of this process has switched off the system's pop-up drop shadow; done
    // once, by the first menu that gets a native window.
    static bool dropShadowCleared();

    // The menu is set up for the screen's compositing state each time it pops up.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A press outside the menu closes it and goes on to the window under the pointer.
    void mousePressEvent(QMouseEvent* event) override;
};
