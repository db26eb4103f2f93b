#pragma once

#include "VloWidgetGlobal.h"

#include <QComboBox>

class QListWidget;

// The editable subject box. Its popup is a list of row widgets (ItemWidget), so that the
// teacher's own subjects carry a delete button. The rows' texts live in the row widgets, not
// in the box's items: read them with rowText.
class VLO_WIDGET_EXPORT VloComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit VloComboBox(QWidget* parent);
    ~VloComboBox() override;

    void addItemWidget(const QString& text, bool deletable);
    // Empty for a row without a row widget or outside the list.
    QString rowText(int row) const;

public slots:
    // Shows the chosen row's text in the edit field and closes the popup.
    void onCurrentIndexChanged(int);

private:
    // Takes out the first row showing `text`.
    void removeRow(const QString& text);

    QListWidget* m_listWidget;
};
