#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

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
    // Set by the first asker that logs the failure, shared by every answer that tells it, also
    // later ones of a failure remembered for the file: null when there is no failure to log.
    std::shared_ptr<std::atomic<bool>> logged;
};
