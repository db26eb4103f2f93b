#pragma once

#include "customWidgetAction.h"

#include <QList>
#include <QString>

// The page list's panel action (pageListWidget). It keeps a reference to the caller's list of
// page pictures, which must outlive the menu.
class VLO_WIDGETBASE_EXPORT pageListAction : public customWidgetAction
{
    Q_OBJECT
public:
    pageListAction(QList<QString>& pages, int current, QObject* parent);
    ~pageListAction() override;

signals:
    void sigClickedItem(int page);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QList<QString>& m_pages;
    int m_current;
};
