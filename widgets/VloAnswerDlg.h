#pragma once

#include "VloToolWindow.h"
#include "VloWidgetGlobal.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TitleBar;

// Announces an answer: "Congratulations", the answer, "get to answer", a picture, and Ok
// (accepts) and Cancel (rejects).
class VLO_WIDGET_EXPORT VloAnswerDlg : public VloToolWindow<QDialog>
{
    Q_OBJECT
public:
    VloAnswerDlg(const QString& answer, QWidget* parent);
    ~VloAnswerDlg() override;

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    TitleBar* m_titleBar = nullptr;
    QPushButton* m_okBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QLabel* m_congratulations = nullptr;
    QLabel* m_answerLabel = nullptr;
    QLabel* m_getToAnswer = nullptr;
    QLabel* m_image = nullptr;
    QString m_answer;
};
