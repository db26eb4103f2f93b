#pragma once

#include <QAbstractListModel>

// The students of the current class, one row each in ascending device-number order. It keeps
// nothing itself: every call asks the node status store, so a refresh shows the latest state.
class VloDeviceNodeModel : public QAbstractListModel
{
    Q_OBJECT

public:
    enum Role
    {
        NodeNameRole = Qt::UserRole + 1,
        NodeOnlineRole,
        NodeNumberRole,
    };

    explicit VloDeviceNodeModel(QObject* parent = nullptr);
    ~VloDeviceNodeModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // Every attached view reads all rows again (and drops its selection).
    void refresh();
};
