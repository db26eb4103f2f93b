#pragma once

#include "VloWidgetGlobal.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QString>

// What the wall of students' canvases shares with the thumbnail player: each seat's latest
// thumbnail, the seat flags the player steps through, and the picture inserted last. One per
// process, never destroyed before the process ends. GUI thread only.
class VLO_WIDGET_EXPORT VloPreviewInfo : public QObject
{
    Q_OBJECT
public:
    static constexpr int kSeatCount = 60;

    static VloPreviewInfo* instance();

    QImage m_images[kSeatCount];
    // Seats the thumbnail player steps to and the wall's timeout leaves without the inserted
    // picture. Nothing in the library sets one: the owner marks seats as its lesson requires.
    bool m_seatFlags[kSeatCount] = {};
    QString m_imagePath;
    QPixmap m_picture;

private:
    VloPreviewInfo() = default;
};
