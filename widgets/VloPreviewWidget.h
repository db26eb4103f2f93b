#pragma once

#include "QssWidget.h"
#include "VloWidgetGlobal.h"

#include <QList>

class QPushButton;
class VloPreviewListView;
struct pen_info;

// Full-screen, frameless window above all others with a list meant for the students' pages and
// a wide exit button; the button and the Escape key hide it. The list stays empty for now: pen
// samples and online states are accepted and draw nothing.
class VLO_WIDGET_EXPORT VloPreviewWidget : public QssWidget
{
    Q_OBJECT
public:
    explicit VloPreviewWidget(QWidget* parent = nullptr);
    ~VloPreviewWidget() override;

    void onMassData(int node, const pen_info& sample);
    // 60 online flags, one per node.
    void onOnlineStatus(unsigned char* flags);
    void updatePreivew();

signals:
    void sigItemClicked(QList<int> nodes);

protected:
    void init();
    void setupUI();
    void setupConnection();

private:
    VloPreviewListView* m_list = nullptr;
    QPushButton* m_exitButton = nullptr;
};
