#pragma once

#include "VloWidgetGlobal.h"

#include <QDialog>

class QPushButton;
class TitleBar;
class VloClassSetList;
class VloClassSetListDelegate;
class VloClassSetListModel;
class VloComboBox;

// The class-choice dialog shown before a lesson: the teacher picks a class (the temporary class
// stands first) and a subject and starts the lesson with "GoClass". From here the teacher also
// imports a class from a list file, looks at a class's students and deletes a class.
//
// exec() returns 1 after GoClass, QMessageBox::Cancel after Exit and 0 when the caption's close
// button closed the dialog.
class VLO_WIDGET_EXPORT VloClassSetWidget : public QDialog
{
    Q_OBJECT
public:
    explicit VloClassSetWidget(QWidget* parent = nullptr);
    ~VloClassSetWidget() override;

    // Set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

    // The class chosen by GoClass; 0 before.
    int getSelectClassId();
    // The subject box's text.
    QString getSubject();

protected:
    void init();
    void setupUI();
    void setupConnection();

    void paintEvent(QPaintEvent* event) override;

private:
    void onImport();
    void onGoClass();
    // The teacher's own subjects as they stand in the box now, with the subject of this lesson
    // first when it is new.
    QStringList subjectsToSave(const QString& subject) const;
    void warn(const QString& text);

    TitleBar* m_titleBar = nullptr;
    VloClassSetList* m_pClassLst = nullptr;
    QPushButton* m_pImportBtn = nullptr;
    QPushButton* m_pExitBtn = nullptr;
    QPushButton* m_pGoClass = nullptr;
    int m_selectClassId = 0;
    VloComboBox* m_pCombobox = nullptr;
    VloClassSetListModel* m_model = nullptr;
    VloClassSetListDelegate* m_delegate = nullptr;
};
