#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QMenu>
#include <QPointer>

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

    // The widget (a button) that opens the menu: a press on it while the menu is open only
    // closes the menu, as a second press on a pop-up's button does.
    void setOpenedBy(QWidget* opener);

    // The menu is set up for the screen's compositing state each time it pops up.
    void setVisible(bool visible) override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A click outside the menu closes it and goes on to the window under the pointer, press and
    // release in order, unless it is on the widget that opened the menu.
    void mousePressEvent(QMouseEvent* event) override;

private:
    // The top-level window a click at `globalPos` that closed the menu goes on to; none for the
    // opener and for windows that a modal window blocks.
    QWindow* replayTarget(const QPoint& globalPos) const;

    QPointer<QWidget> m_opener;
};
