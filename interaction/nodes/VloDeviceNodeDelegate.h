#pragma once

#include <QItemDelegate>

// Paints one student row of the node list: grey when the pen is offline, the blue highlight
// when selected and online, a check disc in compare mode, the name elided to fit.
class VloDeviceNodeDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    static constexpr int kRowWidth = 200;
    static constexpr int kRowHeight = 50;

    explicit VloDeviceNodeDelegate(QObject* parent = nullptr);
    ~VloDeviceNodeDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Compare mode: check discs on the online rows. The caller refreshes the model afterwards.
    void setCheckMode(bool on) { m_checkMode = on; }
    bool checkMode() const { return m_checkMode; }

private:
    bool m_checkMode = false;
};
