#pragma once

#include "QssWidget.h"
#include "VloDeviceDataArray.h"

#include <QList>

class QPushButton;
class VloDeviceListView;

// The device panel: the kit's device list beside Preview, Compare, the person/group toggle and
// Insert. Compare is available in person mode only; it switches the list to multiple selection.
class VLO_WIDGETBASE_EXPORT DeviceActionWidget : public QssWidget
{
    Q_OBJECT
public:
    DeviceActionWidget(const std::deque<QString>& devices, const QList<int>& selection, bool group,
                       bool compare, QWidget* parent);
    ~DeviceActionWidget() override;

    // The device names and the selection pushed by the toolbar; this panel does not show them.
    void setOnlineDevices(const VloDeviceDataArray& devices, bool group);
    void setSelection(const QList<int>& selection);

signals:
    void sigItemClicked(QList<int> items, bool group);
    void sigInsertClicked();
    void sigPreviewClicked();
    void sigGroupClicked(bool group);
    void sigCompareClicked(bool compare);

private:
    void compareStep(bool compare);
    void groupStep();

    VloDeviceListView* m_pDeviceList;
    QPushButton* m_pPreviewBtn;
    QPushButton* m_pCompareBtn;
    QPushButton* m_pGroupBtn;
    QPushButton* m_pInsertBtn;
    QList<int> m_selection;
    bool m_group;
};
