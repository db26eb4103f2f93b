#pragma once

#include "VloListViewBaseItem.h"

#include <QString>

// An item of the preview list: one student's page. It paints nothing yet.
class VloPreviewListViewItem : public VloListViewBaseItem
{
    Q_OBJECT
public:
    explicit VloPreviewListViewItem(const QString& text);
    ~VloPreviewListViewItem() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, int mode) override;

private:
    QString m_text;
};
