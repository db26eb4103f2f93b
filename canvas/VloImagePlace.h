#pragma once

#include "PaletteImageItem.h"

#include <QPointF>
#include <QString>
#include <QVector>

#include <cmath>

// An image of a page as a picture of the page shows it: its file and where it lay. An image of
// the same file, the file unchanged, found at the same place looks in that picture as it will
// once decoded; any other image does not. A name alone says nothing: a file rewritten under it
// is another picture.
struct VloImagePlace
{
    QString path;
    // The file's identity (device, inode, size and times); empty when it was not looked at,
    // which matches nothing.
    QString file;
    // Device units, as the image's record keeps them.
    QPointF point;
    int width = 0;
    int height = 0;
    int angle = 0;

    static VloImagePlace of(const PaletteImageItem& item)
    {
        return {item.m_path,  item.m_file,   item.m_point,
                item.m_width, item.m_height, ((item.m_angle % 360) + 360) % 360};
    }
    // The same file, unchanged, at the same place.
    bool sameAs(const VloImagePlace& other) const
    {
        return !file.isEmpty() && file == other.file && samePlace(other);
    }
    // The same name at the same place, whatever file the name stands for. Within half a device
    // unit: a place read back from its record may differ in its last bit.
    bool samePlace(const VloImagePlace& other) const
    {
        return path == other.path && std::abs(point.x() - other.point.x()) < 0.5 &&
               std::abs(point.y() - other.point.y()) < 0.5 && width == other.width &&
               height == other.height && angle == other.angle;
    }
};

using VloImagePlaces = QVector<VloImagePlace>;
