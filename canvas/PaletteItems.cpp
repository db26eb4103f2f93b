#include "PaletteImageItem.h"
#include "PaletteLineItem.h"

// Out of line, so each class's type information lives in this library alone and dynamic casts
// agree across libraries.
PaletteLineBase::~PaletteLineBase() = default;
PaletteLineItem::~PaletteLineItem() = default;
PalettePenItem::~PalettePenItem() = default;
PaletteEraserItem::~PaletteEraserItem() = default;
PaletteImageItem::~PaletteImageItem() = default;
