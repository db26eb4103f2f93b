/*
 * Turns canvas items into trail records and back. On the way out, describe picks the text writer
 * by dynamic cast, and both build functions go through it, so a single record and a whole page get
 * the same text. On the way in, parseCanvasTrails lets VloItemJson read the text and makes the
 * matching item. Only the data, type and pen colour are written here; ids and page numbers are
 * left to the caller.
 */
#include "VelloCanvasTrails.h"

#include "PaletteImageItem.h"
#include "PaletteLineItem.h"
#include "VloItemJson.h"
#include "VloLog.h"

namespace {

// The item's text, kind and colour text; false for no known kind or no text.
bool describe(const QSharedPointer<PaletteLineBase>& item, tagTrails& out)
{
    // The type and colour are set before the text is known to be good, so on false `out` may be
    // half filled. Callers pass a record of their own that they can throw away.
    std::string text;
    if (const auto pen = item.dynamicCast<PalettePenItem>()) {
        text = VloItemJson::writePen(pen->m_point, pen->m_points, pen->m_widths, pen->m_times);
        out.Trail_Type = TRAIL_TYPE_PEN;
        out.Trail_Color = VloItemJson::colorText(pen->m_color.rgb());
    } else if (const auto image = item.dynamicCast<PaletteImageItem>()) {
        VloItemJson::ImageFields fields;
        fields.x = image->m_point.x();
        fields.y = image->m_point.y();
        fields.width = image->m_width;
        fields.height = image->m_height;
        fields.angle = image->m_angle;
        fields.path = image->m_path;
        text = VloItemJson::writeImage(fields);
        out.Trail_Type = TRAIL_TYPE_IMAGE;
    } else if (const auto eraser = item.dynamicCast<PaletteEraserItem>()) {
        text = VloItemJson::writeEraser(eraser->m_point, eraser->m_points, eraser->m_widths, eraser->m_times);
        out.Trail_Type = TRAIL_TYPE_ERASER;
    } else {
        return false;
    }
    if (text.empty()) {
        return false;
    }
    out.Trail_Data = std::move(text);
    return true;
}

} // namespace

// Builds into a local record first, so that a failure in describe leaves the caller's record as it
// was.
bool buildItemTrail(const QSharedPointer<PaletteLineBase>& item, tagTrails** record)
{
    if (!record || !*record || !item) {
        return false;
    }
    tagTrails built;
    if (!describe(item, built)) {
        return false;
    }
    tagTrails* target = *record;
    target->Trail_Data = std::move(built.Trail_Data);
    target->Trail_Type = built.Trail_Type;
    // Images and erasers have no colour, so whatever the target's Trail_Color held before stays in
    // place.
    if (built.Trail_Type == TRAIL_TYPE_PEN) {
        target->Trail_Color = std::move(built.Trail_Color);
    }
    return true;
}

// An item that is null or cannot be described is passed over without a log entry, and the result
// stays true; false means only that there was no vector to append to. Three items with one null
// give two records.
bool buildCanvasTrails(const CanvasItemList& items, std::vector<tagTrails>* records)
{
    if (!records) {
        return false;
    }
    for (const auto& item : items) {
        tagTrails record;
        if (item && describe(item, record)) {
            records->push_back(std::move(record));
        }
    }
    return true;
}

bool parseCanvasTrails(CanvasItemList& items, const std::vector<tagTrails>* records)
{
    if (!records) {
        return false;
    }
    // Turns false with the first unreadable record, but the loop goes on, so one bad record does
    // not cost the rest of the page.
    bool complete = true;
    for (const tagTrails& record : *records) {
        VloItemJson::ItemText text = VloItemJson::readItem(record.Trail_Data, record.Trail_Type);
        switch (text.kind) {
        case VloItemJson::ItemKind::Unreadable:
            VloLog::instance()->logError("canvas: trail %d of page %d has no readable item text, skipped",
                                         record.Trail_ID, record.Page_Index);
            complete = false;
            break;
        // Adds no item, yet does not make the load incomplete.
        case VloItemJson::ItemKind::Nothing:
            break;
        case VloItemJson::ItemKind::Pen:
        case VloItemJson::ItemKind::Eraser: {
            QSharedPointer<PaletteLineItem> stroke;
            if (text.kind == VloItemJson::ItemKind::Pen) {
                auto pen = QSharedPointer<PalettePenItem>::create();
                pen->m_color = QColor::fromRgb(VloItemJson::colorFromText(record.Trail_Color));
                stroke = pen;
            } else {
                stroke = QSharedPointer<PaletteEraserItem>::create();
            }
            stroke->m_id = record.Trail_ID;
            stroke->m_point = text.stroke.start;
            // `text` is made anew for each record, so its arrays can be moved out instead of
            // copied.
            stroke->m_points = std::move(text.stroke.points);
            stroke->m_widths = std::move(text.stroke.widths);
            stroke->m_times = std::move(text.stroke.times);
            items.append(stroke);
            break;
        }
        case VloItemJson::ItemKind::Image: {
            auto image = QSharedPointer<PaletteImageItem>::create();
            // The key it was inserted with, when the record has one: requests made for the image
            // before its page was left and shown again know it by that key.
            image->m_id =
                record.Trail_Unique != 0 ? static_cast<int32_t>(record.Trail_Unique) : record.Trail_ID;
            image->m_point = QPointF(text.image.x, text.image.y);
            // The pixmap and m_scale stay unset here, so the image is a frame of this size until
            // the image layer loads its picture.
            image->m_width = text.image.width;
            image->m_height = text.image.height;
            image->m_angle = text.image.angle;
            image->m_path = text.image.path;
            items.append(image);
            break;
        }
        }
    }
    return complete;
}
