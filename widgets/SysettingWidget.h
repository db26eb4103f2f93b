#pragma once

#include "VloWidgetGlobal.h"

#include <QDialog>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class TitleBar;
struct st_device_info;

// The system settings dialog: the pen receiver's class and device numbers (editable), its
// firmware version, the software version, the interaction program's student list (full or
// half screen, kept as "StuList" in "vellopen.ini") and the download of a newer version.
class VLO_WIDGET_EXPORT SysettingWidget : public QDialog
{
    Q_OBJECT
public:
    SysettingWidget(int customId, int classNum, int deviceNum, const QString& firmware, bool updateAvailable,
                    QWidget* parent);
    ~SysettingWidget() override;

    // Set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

    // A receiver reported its numbers.
    void setDeviceInfo(int customId, int classNum, int deviceNum, const QString& firmware);
    // The receiver was removed.
    void onDeviceOut();
    // Shows a receiver's information record without storing its numbers.
    void onDeviceInfo(const st_device_info& info);

signals:
    // The teacher saved new receiver numbers.
    void sigSetDeviceNum(int custormid, int classid, int deviceid);
    // The student list mode changed; true for half screen.
    void sigChangedStuList(bool);

protected:
    void init();
    void setupUI();
    void setupConnection();
    void showTip();
    // The edit button's handler: checked starts editing, unchecked saves.
    void slotEditBtnClicked(bool checked);

    void paintEvent(QPaintEvent* event) override;

private:
    void onStudentList(bool checked, int value);
    void onUpdate();
    void showReadOnly();
    void saveNumbers();

    TitleBar* m_titleBar = nullptr;
    QLabel* m_classNumLabel = nullptr;
    QLabel* m_deviceNumLabel = nullptr;
    QLabel* m_deviceVersionLabel = nullptr;
    QLabel* m_firmwareVersion = nullptr;
    QLabel* m_softwareVersionLabel = nullptr;
    QLabel* m_softwareVersion = nullptr;
    QLabel* m_stuListLabel = nullptr;
    QLabel* m_aboutLabel = nullptr;
    QLineEdit* m_classNumEdit = nullptr;
    QLineEdit* m_deviceNumEdit = nullptr;
    QPushButton* m_editBtn = nullptr;
    QLabel* m_deviceTip = nullptr;
    QPushButton* m_updateBtn = nullptr;
    QPushButton* m_fullScreenBtn = nullptr;
    QPushButton* m_halfScreenBtn = nullptr;
    QLabel* m_screenTip = nullptr;
    QLabel* m_separators[4] = {};
    QButtonGroup* m_stuListGroup = nullptr;

    bool m_deviceNumEditable;
    int m_customId;
    int m_classNum;
    int m_deviceNum;
};
