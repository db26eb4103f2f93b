#pragma once

// The pen panel's choices, as the toolbar stores them.
enum ePenWidth
{
    PEN_WIDTH_THIN = 0,
    PEN_WIDTH_MEDIUM = 1,
    PEN_WIDTH_THICK = 2,
};

enum ePenColor
{
    PEN_COLOR_RED = 0,
    PEN_COLOR_ORANGE = 1,
    PEN_COLOR_GREEN = 2,
    PEN_COLOR_PINK = 3,
    PEN_COLOR_LIGHT_BLUE = 4,
    PEN_COLOR_PURPLE = 5,
    PEN_COLOR_BLACK = 6,
    PEN_COLOR_GRAY = 7,
    PEN_COLOR_WHITE = 8,
};

#include <QMetaType>

Q_DECLARE_METATYPE(ePenWidth)
Q_DECLARE_METATYPE(ePenColor)
