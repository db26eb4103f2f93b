#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// What the threads that read pictures (VloPictureWorkers) answer a picture loader, on its thread.
struct VloPictureAnswer
{
    enum Kind
    {
        Measured,      // the picture's own size, from its header
        MeasureFailed, // a measure whose header could not be read
        Loaded,        // the picture, or a null image when it could not be had
    };
    Kind kind = Loaded;
    quint64 key = 0;
    quint64 serial = 0;
    bool measureOnly = false;
    QString path;
    QSize size;
    QImage image;
    QString failure;
};
