#pragma once

#include <QList>
#include <QListView>
#include <QPoint>

// The node list: a press asks for the canvases of the selected online students; dragging with
// the left button held scrolls the list instead of extending the selection.
class VloDeviceNodeListView : public QListView
{
    Q_OBJECT

public:
    explicit VloDeviceNodeListView(QWidget* parent = nullptr);
    ~VloDeviceNodeListView() override;

signals:
    // Device numbers (1..60) of the selected online rows after a press.
    void sigClickDeviceNodeList(QList<int> deviceNumbers);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void onItemPressed(const QModelIndex& index);

    bool m_held = false;
    QPoint m_lastPos;
};
