#pragma once

#include "VloWidgetGlobal.h"

#include <QDialog>

class QPushButton;
class QTableWidget;
class TitleBar;

// The modal table of one class's students: device number, group and name, three students side
// by side, so its 20 rows hold 60 students. Its content is fixed when it is built.
class VLO_WIDGET_EXPORT VloClassTableViewWidget : public QDialog
{
public:
    static constexpr int kRows = 20;
    static constexpr int kColumns = 9;
    static constexpr int kMaxEntries = 60;

    VloClassTableViewWidget(int classId, QWidget* parent);
    ~VloClassTableViewWidget() override;

    // Set up for the screen's compositing state each time it is shown.
    void setVisible(bool visible) override;

    // Fills the table; false when the class model cannot deliver the students (what was filled
    // before stays). The temporary class shows 60 generated entries.
    bool showClass(int classId);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Entry k goes into row k / 3, columns 3 * (k % 3) to 3 * (k % 3) + 2.
    void addEntry(int entry, const QString& device, const QString& group, const QString& name);

    TitleBar* m_titleBar = nullptr;
    QTableWidget* m_table = nullptr;
    QPushButton* m_closeButton = nullptr;
};
