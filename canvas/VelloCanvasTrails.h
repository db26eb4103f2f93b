#pragma once

#include "PaletteLineBase.h"
#include "VloCanvasWidgetGlobal.h"
#include "VloStorageDefine.h"

#include <QSharedPointer>
#include <QVector>

#include <vector>

// Canvas items to trail records and back, through the canvas item JSON.

using CanvasItemList = QVector<QSharedPointer<PaletteLineBase>>;

// Fills Trail_Data, Trail_Type and, for a pen stroke, Trail_Color of *record from the item.
// False, with the record untouched, for a null record, an item of no known kind, or an item
// whose numbers have no JSON text (not finite).
VLO_CANVASWIDGET_EXPORT bool buildItemTrail(const QSharedPointer<PaletteLineBase>& item, tagTrails** record);

// Appends one record per item of a known kind, in list order.
VLO_CANVASWIDGET_EXPORT bool buildCanvasTrails(const CanvasItemList& items, std::vector<tagTrails>* records);

// Appends the items of the records, in order. A record whose text does not parse is logged and
// skipped, the others are still read, and the result is then false.
VLO_CANVASWIDGET_EXPORT bool parseCanvasTrails(CanvasItemList& items, const std::vector<tagTrails>* records);
