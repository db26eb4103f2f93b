#pragma once

#include "QssWidget.h"

#include <QPoint>

class QPushButton;
class VloDragButton;

// The floating tool bar of the screen drawing overlay: pointer, pen, eraser and back buttons and
// a handle by which the bar is dragged. It stays a child of the overlay.
class ScreenDrawControlWidget : public QssWidget
{
    Q_OBJECT
public:
    explicit ScreenDrawControlWidget(QWidget* parent = nullptr);
    ~ScreenDrawControlWidget() override;

signals:
    void sigClickedCursor();
    void sigClickedDrawPen();
    void sigClickedEraser();
    void sigClickedMax();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void initUi();
    void initStyle();
    void initConnect();
    QPoint globalTopLeft() const;

    QPushButton* m_pCursorBtn = nullptr;
    QPushButton* m_pDrawPenBtn = nullptr;
    QPushButton* m_pEraserBtn = nullptr;
    QPushButton* m_pMaxBtn = nullptr;
    VloDragButton* m_pWindowDragBtn = nullptr;
    bool m_dragging = false;
    QPoint m_pressOffset;
};
