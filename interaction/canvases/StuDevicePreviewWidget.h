#pragma once

#include <QFrame>

class InteractiveView;

// The frame around the canvas grid's view. In hand mode it sees the view's mouse events and
// turns a click on a canvas's zoom icon or page arrows into a signal with the canvas's index.
class StuDevicePreviewWidget : public QFrame
{
    Q_OBJECT

public:
    explicit StuDevicePreviewWidget(QWidget* parent = nullptr);
    ~StuDevicePreviewWidget() override;

    InteractiveView* view() const { return m_view; }
    void setToolMode(int mode);
    void setScrollBarsHidden(bool hidden);

signals:
    void sigClickItem(int index);
    void sigLeft(int index);
    void sigRight(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void acceptOutsideHandMode(QMouseEvent* event);

    InteractiveView* m_view;
    int m_toolMode = 0;
};
