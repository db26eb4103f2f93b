#pragma once

// Trail records as the canvas commits a pen stroke: canvas item JSON with a header object and one
// object per point, written the canvas's way (compact, every coordinate and width with a fraction).

#include "VloStorageDefine.h"

#include <cmath>
#include <cstdio>
#include <string>

inline std::string penStrokeJson(unsigned int seed, int points)
{
    std::string json = "{\"Trace\":[";
    char buffer[160];
    const double x0 = 200.0 + (seed % 1400) + 0.25;
    const double y0 = 150.0 + (seed * 7 % 800) + 0.5;
    std::snprintf(buffer, sizeof buffer, "{\"x\":%.4f,\"y\":%.4f,\"t\":0,\"w\":1.5}", x0, y0);
    json += buffer;
    int t = 0;
    for (int i = 0; i < points; ++i) {
        const double x = x0 + i * 2.75 + 12.0 * std::sin(i * 0.21 + seed);
        const double y = y0 + 30.0 * std::sin(i * 0.09 + seed * 0.5) + i * 0.3125;
        // Pressure widths rounded to single precision, as the canvas stores them.
        const double w = static_cast<double>(static_cast<float>(1.2 + 0.6 * std::fabs(std::sin(i * 0.13))));
        t += 8 + (i % 3) * 4;
        std::snprintf(buffer, sizeof buffer, ",{\"x\":%.4f,\"y\":%.4f,\"t\":%d,\"w\":%.17g}", x, y, t, w);
        json += buffer;
    }
    json += "]}";
    return json;
}

inline tagTrails penStrokeTrail(unsigned int key, int page, int points = 100)
{
    tagTrails trail;
    trail.Note_ID = 0;
    trail.Page_Index = page;
    trail.Trail_Type = TRAIL_TYPE_PEN;
    trail.Trail_Operation = TRAIL_OPERATION_INSERT;
    trail.Trail_Unique = key;
    trail.Trail_Color = "4278190080"; // opaque black
    trail.Trail_Data = penStrokeJson(key, points);
    return trail;
}
