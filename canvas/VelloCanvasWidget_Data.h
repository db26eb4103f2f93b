#pragma once

#include "PaletteLineBase.h"
#include "VelloCanvasDefine.h"

#include <QColor>
#include <QSharedPointer>
#include <QVector>

#include <cstdint>

// What a canvas shares with its two layers. The canvas owns it; the layers only point to it and
// read and write the members directly, on the GUI thread only (a play-back replays its own copy
// of the item list).
struct VelloCanvasWidget_Data
{
    CanvasDirection m_direction = CANVAS_DIRECTION_NORMAL;
    penMode m_penMode = PEN_MODE_PEN;
    // Items below it are in effect and shown; those from it on are undone steps a redo can bring
    // back. -1 until the canvas first holds something.
    int32_t m_undoPos = -1;
    double m_penWidthF = 1.5;
    int32_t m_penWidth = 2;
    QColor m_penColor = Qt::white;
    bool m_bPlaying = false;
    int32_t m_playPos = 0; // index of the item a running play-back has reached
    int32_t m_pageIndex = 1;
    int32_t m_noteId = 0;
    QVector<QSharedPointer<PaletteLineBase>> m_items;
    bool m_bModified = false;
};
