#pragma once

#include "Dialog.h"
#include "VloWidgetBaseGlobal.h"

// The kit's message box: 400 x 160 pixels, an icon chosen by the variant (0 question, 1 success,
// 2 prompt, 3 none) and a word-wrapped text. The static functions run a box modally and return
// the button that closed it, or 0 when it was closed otherwise (caption close button, Escape).
class VLO_WIDGETBASE_EXPORT CVloMessagebox : public Dialog
{
public:
    CVloMessagebox(int variant, const QString& title, const QString& text,
                   QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton,
                   QWidget* parent);
    ~CVloMessagebox() override;

    static QMessageBox::StandardButton question(const QString& title, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton, QWidget* parent);
    static QMessageBox::StandardButton information(const QString& title, const QString& text,
                                                   QMessageBox::StandardButtons buttons,
                                                   QMessageBox::StandardButton defaultButton,
                                                   QWidget* parent);
    static QMessageBox::StandardButton warning(const QString& title, const QString& text,
                                               QMessageBox::StandardButtons buttons,
                                               QMessageBox::StandardButton defaultButton, QWidget* parent);
    static QMessageBox::StandardButton convertask(const QString& title, const QString& text,
                                                  QMessageBox::StandardButtons buttons,
                                                  QMessageBox::StandardButton defaultButton, QWidget* parent);

protected:
    void init();
    void setupUI(int variant, const QString& text);
};
