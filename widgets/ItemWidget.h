#pragma once

#include "VloWidgetGlobal.h"

#include <QWidget>

class QLabel;
class QPushButton;

// One row of the subject box's popup: the subject's name and, for the teacher's own subjects,
// a small delete button.
class VLO_WIDGET_EXPORT ItemWidget : public QWidget
{
    Q_OBJECT
public:
    ItemWidget(const QString& text, bool deletable, QWidget* parent);
    ~ItemWidget() override;

    QString text() const;

signals:
    // The delete button was clicked; carries the row's text.
    void sigDelete(QString str);

private:
    QLabel* m_label;
    QPushButton* m_deleteButton;
};
