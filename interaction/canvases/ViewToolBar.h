#pragma once

#include <QWidget>

class ToolBarButton;

// The bar under an enlarged canvas: hand, mark pen and eraser (one of them checked), clear,
// close. It only turns clicks into signals; close first goes back to the hand.
class ViewToolBar : public QWidget
{
    Q_OBJECT

public:
    explicit ViewToolBar(QWidget* parent = nullptr);
    ~ViewToolBar() override;

signals:
    void sigClickedHand();
    void sigClickedPen();
    void sigClickedErase();
    void sigClickedClear();
    void sigClickedClose();

private:
    ToolBarButton* m_pHand;
    ToolBarButton* m_pPen;
    ToolBarButton* m_pErase;
    ToolBarButton* m_pClear;
    ToolBarButton* m_pClose;
};
