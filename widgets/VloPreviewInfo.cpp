#include "VloPreviewInfo.h"

VloPreviewInfo* VloPreviewInfo::instance()
{
    // Deliberately leaked: thumbnails are read until the very end of the process.
    static VloPreviewInfo* const info = new VloPreviewInfo;
    return info;
}
