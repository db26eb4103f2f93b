#pragma once

#include "VloImagePlace.h"

#include <QImage>
#include <QObject>
#include <QPointer>

class VelloCanvasWidget;
class QWidget;

// The thumbnail of a page whose pictures had not all come when the page was left: a hidden copy
// of the board, made from the page's items, receives the pictures in its own time and is drawn
// into the page's thumbnail once they are in; then the copy goes. GUI thread only.
class VloPageThumbnail : public QObject
{
    Q_OBJECT

public:
    static constexpr int kWidth = 140;
    static constexpr int kHeight = 100;

    VloPageThumbnail(VelloCanvasWidget* board, int page, QObject* parent);
    ~VloPageThumbnail() override;

    int page() const { return m_page; }
    // The page's number changed under it (a page inserted before it).
    void setPage(int page) { m_page = page; }

    // Writes the canvas, as it shows now, into the page's thumbnail file: the thumbnail written,
    // or a null image when it cannot be.
    static QImage write(QWidget* canvas, int page);

signals:
    // The thumbnail written, or a null image, and the images it shows; the object deletes itself
    // after this.
    void sigDone(int page, const QImage& thumbnail, const VloImagePlaces& shown);

private:
    void finish();

    VelloCanvasWidget* m_copy = nullptr;
    int m_page;
};
