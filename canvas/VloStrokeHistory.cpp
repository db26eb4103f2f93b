/*
 * Keeps a page's items as one list with a position in it: items before m_undoPos are in effect,
 * those from it on are undone and wait for a redo. Commit, undo and redo report to storage through
 * sigRecord, and the key that commit puts in m_id ties the later records to the first. The list
 * lives in the data record handed to initData; until then every operation does nothing.
 */
#include "VloStrokeHistory.h"

#include "PaletteLineItem.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget_Data.h"
#include "VelloTrailKey.h"
#include "VloLog.h"
#include "VloStorageDefine.h"

#include <algorithm>

VloStrokeHistory::VloStrokeHistory(QObject* parent) : QObject(parent) {}

void VloStrokeHistory::initData(VelloCanvasWidget_Data* data)
{
    m_pData = data;
}

void VloStrokeHistory::commit(const QVector<ItemPointer>& items)
{
    if (!m_pData) {
        return;
    }
    // Only strokes with points are committed: a stroke the fitter never drew (a pen-device
    // eraser, a stroke cut at its first point) would leave an empty trail behind.
    QVector<ItemPointer> strokes;
    for (const ItemPointer& item : items) {
        const auto line = item.dynamicCast<PaletteLineItem>();
        if (line && !line->m_points.isEmpty()) {
            strokes.append(item);
        }
    }
    if (strokes.isEmpty()) {
        return;
    }
    m_pData->m_bModified = true;
    auto& list = m_pData->m_items;
    // Compared unsigned, so a negative position becomes a huge number and erases nothing. Without
    // the cut the undone steps would count as in effect again, because the position ends up at the
    // list's end.
    if (static_cast<uint32_t>(m_pData->m_undoPos) < static_cast<uint32_t>(list.size())) {
        list.erase(list.begin() + m_pData->m_undoPos, list.end());
    }
    for (const ItemPointer& item : strokes) {
        const uint32_t key = nextTrailKey();
        // Undo and redo read the key back from m_id to name the same stroke to storage. A stroke
        // whose trail cannot be built uses up its key but does not enter the list.
        item->m_id = static_cast<int32_t>(key);
        auto* record = new tagTrails;
        record->Page_Index = m_pData->m_pageIndex;
        record->Note_ID = m_pData->m_noteId;
        record->Trail_Unique = key;
        if (!buildItemTrail(item, &record)) {
            VloLog::instance()->logError("canvas: stroke %u has no item text, not committed", key);
            delete record;
            continue;
        }
        list.append(item);
        emit sigRecord(record);
    }
    m_pData->m_undoPos = list.size();
}

bool VloStrokeHistory::canUndo() const
{
    if (!m_pData || m_pData->m_items.isEmpty() || m_pData->m_undoPos <= 0) {
        return false;
    }
    // With 12 items and the position at 3, 9 steps are undone and one more may follow; at 2 it is
    // 10 and undo stops, though items remain.
    const uint32_t undone =
        static_cast<uint32_t>(m_pData->m_items.size()) - static_cast<uint32_t>(m_pData->m_undoPos);
    return undone < static_cast<uint32_t>(kMaxUndoSteps);
}

bool VloStrokeHistory::canRedo() const
{
    return m_pData && m_pData->m_undoPos >= 0 && m_pData->m_undoPos < m_pData->m_items.size();
}

bool VloStrokeHistory::undo()
{
    if (!canUndo()) {
        return false;
    }
    // Once moved, the position is the index of the step being undone. Its item stays in the list
    // for redo.
    m_pData->m_undoPos -= 1;
    auto* record = new tagTrails;
    record->Trail_Operation = TRAIL_OPERATION_DELETE;
    record->Trail_Unique = static_cast<uint32_t>(m_pData->m_items[m_pData->m_undoPos]->m_id);
    emit sigRecord(record);
    return true;
}

bool VloStrokeHistory::redo()
{
    if (!canRedo()) {
        return false;
    }
    const ItemPointer item = m_pData->m_items[m_pData->m_undoPos];
    auto* record = new tagTrails;
    record->Trail_Operation = TRAIL_OPERATION_INSERT;
    record->Page_Index = m_pData->m_pageIndex;
    record->Note_ID = m_pData->m_noteId;
    record->Trail_Unique = static_cast<uint32_t>(item->m_id);
    if (buildItemTrail(item, &record)) {
        emit sigRecord(record);
    } else {
        delete record;
    }
    m_pData->m_undoPos += 1;
    return true;
}

bool VloStrokeHistory::dropUndoneAndImages()
{
    if (!m_pData) {
        return false;
    }
    auto& items = m_pData->m_items;
    // The undone steps are already deleted from storage: showing them again would put strokes
    // on the board that no page load brings back.
    if (m_pData->m_undoPos >= 0 && m_pData->m_undoPos < items.size()) {
        items.erase(items.begin() + m_pData->m_undoPos, items.end());
    }
    // Images go after the cut above, since m_undoPos counts them too and their removal shifts the
    // indexes.
    items.erase(std::remove_if(items.begin(), items.end(),
                               [](const ItemPointer& item) { return !item.dynamicCast<PaletteLineItem>(); }),
                items.end());
    m_pData->m_undoPos = items.size();
    return true;
}
