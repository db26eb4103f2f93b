/*
 * Creates the device panel on demand and relays signals both ways: user actions go from the panel
 * to the action, device names and selections from the action to the panel. Each panel starts from
 * the values stored at construction, which later signals do not update.
 */
#include "DeviceAction.h"

#include "DeviceActionWidget.h"

DeviceAction::DeviceAction(const std::deque<QString>& devices, const QList<int>& selection, bool group,
                           bool compare, QObject* parent)
    : customWidgetAction(parent), m_devices(devices), m_selection(selection), m_compare(compare),
      m_group(group)
{
}

DeviceAction::~DeviceAction() = default;

QWidget* DeviceAction::createWidget(QWidget* parent)
{
    auto* panel = new DeviceActionWidget(m_devices, m_selection, m_group, m_compare, parent);
    // Signals the panel emits inside its constructor, such as the initial sigCompareClicked, come
    // before these connections and are not forwarded.
    connect(panel, &DeviceActionWidget::sigItemClicked, this, &DeviceAction::sigItemClicked);
    connect(panel, &DeviceActionWidget::sigInsertClicked, this, &DeviceAction::sigInsertClicked);
    connect(panel, &DeviceActionWidget::sigPreviewClicked, this, &DeviceAction::sigPreviewClicked);
    connect(panel, &DeviceActionWidget::sigGroupClicked, this, &DeviceAction::sigGroupClicked);
    connect(panel, &DeviceActionWidget::sigCompareClicked, this, &DeviceAction::sigCompareClicked);
    connect(this, &DeviceAction::sigOnlineStatus, panel, &DeviceActionWidget::setOnlineDevices);
    connect(this, &DeviceAction::sigSelectionItems, panel, &DeviceActionWidget::setSelection);
    return panel;
}
