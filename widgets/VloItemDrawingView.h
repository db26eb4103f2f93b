#pragma once

#include "VloDeviceListGlobal.h"

class QPainter;
class QStyleOptionViewItem;

// A list view whose items paint themselves: the shared VloStyle hands it the painting of each
// of its items. The device list and the preview list of the students' pages are such views.
class VLO_DEVICELIST_EXPORT VloItemDrawingView
{
public:
    virtual void drawItem(QPainter* painter, const QStyleOptionViewItem& option) = 0;

protected:
    ~VloItemDrawingView() = default;
};
