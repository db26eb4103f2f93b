#pragma once

#include <QWidget>

class QPushButton;

// The bar under the canvas grid: full width, clear all canvases, insert a page picture, the
// teacher's pen, close. It only turns clicks into signals.
class CanvasToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit CanvasToolBar(QWidget* parent = nullptr);
    ~CanvasToolBar() override;

signals:
    void sigClickedClear();
    void sigClickedInsert();
    void sigClickedFullScreen(bool checked);
    void sigClickedPen(bool checked);
    void sigClickedClose();

private:
    QPushButton* m_pClear;
    QPushButton* m_pInsert;
    QPushButton* m_pFullScreen;
    QPushButton* m_pPen;
    QPushButton* m_pClose;
};
