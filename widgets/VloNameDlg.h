#pragma once

#include "VloToolWindow.h"
#include "VloWidgetGlobal.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class TitleBar;

// Asks the teacher what to do with the students' writing record: save it under a name
// (index 0), cancel (index 1) or retain (index 2). Closing it by its caption or Escape counts as
// cancel.
class VLO_WIDGET_EXPORT VloNameDlg : public VloToolWindow<QDialog>
{
    Q_OBJECT
public:
    enum Index
    {
        IndexSave = 0,
        IndexCancel = 1,
        IndexRetain = 2,
    };
    static constexpr int kMaxNameLength = 32;

    VloNameDlg(const QString& name, QWidget* parent);
    ~VloNameDlg() override;

    // The proposed name, or after a save the edited name without blanks.
    QString getName();
    int getIndex();

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    void onSave();

    TitleBar* m_titleBar = nullptr;
    QLabel* m_firstLine = nullptr;
    QLabel* m_secondLine = nullptr;
    QLabel* m_nameCaption = nullptr;
    QLineEdit* m_nameEdit = nullptr;
    QPushButton* m_saveBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QPushButton* m_retainBtn = nullptr;
    QString m_name;
    int m_index = IndexCancel;
};
