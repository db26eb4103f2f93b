#pragma once

#include <QDialog>
#include <QMessageBox>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;
class QssWidget;
class TitleBar;

// The kit's frameless, translucent dialog base: a caption bar with the title and a close
// button, a middle area for subclasses to fill, and a bottom row with up to three buttons (OK,
// Cancel, reload) chosen with QMessageBox standard buttons. Each button ends the dialog with its
// QMessageBox code as the result; closing it any other way gives 0.
class Dialog : public QDialog
{
    Q_OBJECT
public:
    Dialog(const QString& title, QMessageBox::StandardButtons buttons,
           QMessageBox::StandardButton defaultButton, QWidget* parent);
    ~Dialog() override;

    // The dialog is set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, long* result) override;

    TitleBar* m_titleBar;
    QLabel* m_bottomLabel;
    QssWidget* m_middleWidget;
    QHBoxLayout* m_bottomLayout;
    QVBoxLayout* m_mainLayout;
    QPushButton* m_lastButton = nullptr;
};
