#pragma once

#include "BridgemodGlobal.h"

#include <QList>
#include <QVector>

#include <string>

// Strokes to the JSON text of a handwriting file.
class BRIDGEMOD_EXPORT JsonTrans
{
public:
    // Each point is packed as (x << 15) | y; bits 30 and 31 are ignored. Writes
    // {"Trace":[[{"x":..,"y":..},...],...]} compactly into out (replacing it); always true.
    static bool createCanvasItemJson(const QVector<QList<int>>& strokes, std::string& out);
};
