#pragma once

#include "PaletteImageItem.h"
#include "VelloCanvasDefine.h"
#include "VloCanvasWidgetGlobal.h"
#include "VloImagePlace.h"

#include <QImage>
#include <QRgb>
#include <QSet>
#include <QSharedPointer>
#include <QWidget>

class QPainter;
class VloImageRequests;
struct VelloCanvasWidget_Data;
struct tagTrails;

// The picture layer of a canvas. Its images are the image items of the canvas's one item list;
// it adds them, paints them turned, and in the select tool lets the teacher move an image with
// the left button, zoom it with the wheel, and delete or turn it from its context menu. Each
// change leaves one trail record. Pictures are measured and decoded off the GUI thread by the
// layer's requests (VloImageRequests): an image shows its old picture in its new frame until the new picture
// comes, or, without one, a frame of its size with a loading sign; a picture that cannot be shown
// is a frame that says so, or, when just inserted, is taken off the page again.
class VLO_CANVASWIDGET_EXPORT VelloImageWidget : public QWidget
{
    Q_OBJECT
public:
    // Largest picture side, in pixels, that a file may have and a rendered image may reach.
    static constexpr int kMaxPictureSide = 10000;
    // The outline and sign of an image's frame while its picture loads, drawn over the board's
    // own colour; the fill and ink of a frame that cannot be shown.
    static constexpr QRgb kLoadingInk = 0xff708090;
    static constexpr QRgb kFailedFill = 0xfff4e4e4;
    static constexpr QRgb kFailedInk = 0xffb04040;

    explicit VelloImageWidget(QWidget* parent = nullptr);
    ~VelloImageWidget() override;

    void initData(VelloCanvasWidget_Data* data);

    // Places the picture file on the canvas: 0, or -5 without data record, -1 not a file. fill
    // scales it to the layer at (x, y); otherwise it is centred and shrunk to fit when larger than
    // the layer. The image takes its place once its header is read, and its insert record goes
    // then. A picture that turns out not to be one, to have a side above kMaxPictureSide, or not
    // to decode, fails afterwards with sigAddFailed, and `onFailure` says what becomes of it.
    int addImage(const QString& path, bool fill, int x, int y,
                 ImageFailure onFailure = ImageFailure::TakeOff);
    // The same for a picture already loaded from path: 0, -1 without data record, -2 null.
    int addImage(const QPixmap& picture, const QString& path, bool fill, int x, int y);
    // Makes an image item for another page and only emits its insert record, once the picture's
    // header is read. A picture without a readable header is recorded as large as the layer, so
    // that its page shows the frame of a picture that cannot be shown, and sigAddFailed follows.
    int addImage(const QString& path, const int& noteId, const int& pageIndex);

    // Re-renders every image for the current layer size: 0, or -1 without data or items.
    int updateImageItems();
    // The page is about to go: its inserts still waiting for their picture's size stay that
    // page's, recorded there once their size comes (or refused with sigAddFailed).
    void leavePage();
    // Releases the current image and the pixmap cache; with removeImages drops every image item.
    void clear(bool removeImages);
    // The images of `before` no longer in the item list are gone: nothing of them is recorded,
    // told or decoded any more.
    void removed(const QVector<QSharedPointer<PaletteLineBase>>& before);
    // The item was undone (redone): an image stops waiting for its picture (asks again).
    void undone(const QSharedPointer<PaletteLineBase>& item);
    void redone(const QSharedPointer<PaletteLineBase>& item);
    bool rotate(double angle);
    // Whether an image of the board still waits for its picture's size or its picture, or another
    // page's image for its size.
    bool picturesPending() const;
    // The keys of inserted images whose picture's size has not come yet: they have no place yet.
    QSet<int32_t> unplacedInserts() const;
    // Gives the layer of a copy of this page the inserts still undecided here: those without a
    // place are inserted there anew, and every one of them that fails there is taken off, untold,
    // instead of showing as a picture that cannot be shown.
    void copyInsertsTo(VelloImageWidget* copy) const;
    // A picture of the whole page and the images it shows: an image still loading that it shows,
    // of its file unchanged and where it still is, is drawn from it; any other gets its loading
    // frame. A null picture for none.
    void setPageThumbnail(const QImage& thumbnail, const VloImagePlaces& shown);
    // The images in effect whose pictures show, where they are.
    VloImagePlaces shownImages() const;

signals:
    // A new heap tagTrails; the receiver owns it. Freed here when nothing is connected.
    void sigAddImageTrail(void* record);
    // A picture given to addImage could not be shown.
    void sigAddFailed(const QString& path);
    // The last picture the board waited for has come, or has failed.
    void sigPicturesSettled();
    // An image of the page shows the frame of a picture that cannot be shown: the page looks
    // otherwise than it did, though nothing of it changed.
    void sigFailedFrame();

public slots:
    void slotPlayImage();

protected slots:
    void slotDeleteImage(bool checked);
    void slotRotateImage(bool checked);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    // The topmost live image under pos (widget pixels), or null.
    QSharedPointer<PaletteImageItem> hit(const QPointF& pos) const;

private:
    void setupConnection();
    // Device units per widget pixel; not usable (0 or not finite) before a device size is set.
    double scale() const;
    int liveCount() const;
    // The image's size in widget pixels, unrotated: the size of the picture it waits for, else
    // of its pixmap.
    QSize frameSize(const PaletteImageItem& item) const;
    void paintFrame(QPainter& painter, const QRectF& frame, bool failed) const;
    // Whether the page's thumbnail shows the image as it is now.
    bool thumbnailShows(const PaletteImageItem& item) const;
    void emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation, bool withPage);
    void emitTrail(tagTrails* record);
    void forgetTakenOff(const QSharedPointer<PaletteImageItem>& item);

    VelloCanvasWidget_Data* m_pData = nullptr;
    QSharedPointer<PaletteImageItem> m_currentItem;
    int m_menuIndex = -1;
    int m_dragState = 0; // 0 idle, 1 released, 2 dragging
    QPointF m_pressPoint;
    // The size last given by a resize event; the scale is not usable before one.
    QSize m_layerSize;
    QImage m_pageThumbnail;
    VloImagePlaces m_thumbnailShows;
    VloImageRequests* m_requests = nullptr;
};
