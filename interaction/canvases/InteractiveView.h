#pragma once

#include <QGraphicsView>

// The view through which the teacher sees the canvas grid. In hand mode it pans when a canvas is
// dragged and lets the preview frame see every mouse event too; in pen and eraser mode the
// canvases get the mouse. Keys zoom, pan and rotate; with touch on, a pinch or the wheel asks the
// controller to zoom the grid.
class InteractiveView : public QGraphicsView
{
    Q_OBJECT

public:
    explicit InteractiveView(QWidget* parent = nullptr);
    ~InteractiveView() override;

    void setToolMode(int mode);
    void setTouchEnabled(bool on);
    double currentScale() const { return m_scale; }

public slots:
    void zoomIn();
    void zoomOut();
    void zoom(float factor);
    void translate(QPointF delta);

signals:
    void sigZoom(bool in);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    Qt::MouseButton m_panButton = Qt::LeftButton;
    double m_translateSpeed = 1.0;
    double m_zoomDelta = 0.1;
    bool m_panning = false;
    QPoint m_lastMousePos;
    double m_scale = 1.0;
    int m_toolMode = 0;
    bool m_touchEnabled = false;
    bool m_pinching = false;
};
