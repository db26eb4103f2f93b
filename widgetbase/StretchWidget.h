#pragma once

#include "QssWidget.h"

// A frameless, translucent top-level window that the user can still resize from a 3-pixel band
// along its edges, and that paints a soft 10-pixel shadow around its content. Its static
// painting helpers serve windows that are not StretchWidgets (dialogs, menus) too.
//
// The window's maximised state is read from its dynamic property "isMaximized", which the
// caption bar (TitleBar) keeps up to date; a maximised window offers no resize band.
class VLO_WIDGETBASE_EXPORT StretchWidget : public QssWidget
{
    Q_OBJECT
public:
    // What a point of the window is for resizing; the values are the system's hit-test codes.
    enum HitCode
    {
        HitNone = 0, // client area, or no band at all (maximised)
        HitLeft = 10,
        HitRight = 11,
        HitTop = 12,
        HitTopLeft = 13,
        HitTopRight = 14,
        HitBottom = 15,
        HitBottomLeft = 16,
        HitBottomRight = 17,
    };

    explicit StretchWidget(QWidget* parent = nullptr);
    ~StretchWidget() override;

    // The resize code of a point (relative to the window's top-left corner) of a window of the
    // given size with a band of `border` pixels. Corners win over edges and bottom-right over
    // all others; the tests are strict, so a point exactly `border` pixels in is client area.
    static int hitTest(const QPoint& pos, const QSize& size, int border, bool maximized);
    static Qt::Edges edgesForHit(int code);

    // Paints the shadow band in the outer 10 pixels of `widget` (mode 0; other modes and a null
    // widget paint nothing). Windows that paint it keep their content inside 10-pixel margins.
    static void drawShadow(QWidget* widget, short mode);
    // Fills the widget but its outermost pixel with white.
    static void drawBackground(QWidget* widget, short mode);

    // A window is set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    int hitAt(const QPoint& pos) const;
    void updateCursor(int code);
    QRect resizedGeometry(const QPoint& globalPos) const;

    int m_borderWidth;
    // A resize done by hand, for window systems that cannot resize on our behalf.
    Qt::Edges m_resizeEdges;
    QPoint m_resizeStart;
    QRect m_resizeStartGeometry;
};
