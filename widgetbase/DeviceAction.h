#pragma once

#include "VloDeviceDataArray.h"
#include "customWidgetAction.h"

#include <QList>

// The device panel's action (DeviceActionWidget). Besides forwarding the panel's signals, it
// feeds the open panel with device names (sigOnlineStatus) and selections (sigSelectionItems).
class VLO_WIDGETBASE_EXPORT DeviceAction : public customWidgetAction
{
    Q_OBJECT
public:
    DeviceAction(const std::deque<QString>& devices, const QList<int>& selection, bool group, bool compare,
                 QObject* parent);
    ~DeviceAction() override;

signals:
    void sigItemClicked(QList<int> items, bool group);
    void sigInsertClicked();
    void sigPreviewClicked();
    void sigGroupClicked(bool group);
    void sigCompareClicked(bool compare);
    void sigOnlineStatus(VloDeviceDataArray devices, bool group);
    void sigSelectionItems(QList<int> selection);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    std::deque<QString> m_devices;
    QList<int> m_selection;
    bool m_compare;
    bool m_group;
};
