#pragma once

#include "StretchWidget.h"
#include "VloDeviceListGlobal.h"

#include <QList>

class QPushButton;
class VloDeviceListView;

// A panel with a device list and the buttons Preview, Compare and Insert. Compare switches the
// list between single and multiple selection.
class VLO_DEVICELIST_EXPORT VloDeviceWidget : public StretchWidget
{
    Q_OBJECT
public:
    explicit VloDeviceWidget(QWidget* parent = nullptr);
    ~VloDeviceWidget() override;

    // The online flags of the 60 pens; the panel shows nothing of them.
    void onOnlineStatus(unsigned char* online);

signals:
    void sigItemClicked(QList<int> items);
    void sigInsertClicked();
    void sigPreviewClicked();
    void sigCompareClicked(bool checked);

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    VloDeviceListView* m_pDeviceList = nullptr;
    QPushButton* m_pPreviewBtn = nullptr;
    QPushButton* m_pCompareBtn = nullptr;
    QPushButton* m_pInsertBtn = nullptr;
};
