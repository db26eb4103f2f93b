#pragma once

#include "PaletteImageItem.h"
#include "VloCanvasWidgetGlobal.h"

#include <QHash>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QWidget>

class VloPictureLoader;
struct VelloCanvasWidget_Data;
struct tagTrails;

// The picture layer of a canvas. Its images are the image items of the canvas's one item list;
// it adds them, paints them turned, and in the select tool lets the teacher move an image with
// the left button, zoom it with the wheel, and delete or turn it from its context menu. Each
// change leaves one trail record. Pictures are decoded off the GUI thread (VloPictureLoader): an
// image shows its old picture, or nothing, in its new frame until the new picture comes.
class VLO_CANVASWIDGET_EXPORT VelloImageWidget : public QWidget
{
    Q_OBJECT
public:
    // Largest picture side, in pixels, that a file may have and a rendered image may reach.
    static constexpr int kMaxPictureSide = 10000;

    explicit VelloImageWidget(QWidget* parent = nullptr);
    ~VelloImageWidget() override;

    void initData(VelloCanvasWidget_Data* data);

    // Places the picture file on the canvas: 0, or -5 without data record, -1 not a file, -2 not a
    // picture, -4 a side above kMaxPictureSide (all judged from the file's header). fill scales it
    // to the layer at (x, y); otherwise it is centred and shrunk to fit when larger than the layer.
    // The picture is decoded afterwards; one that then fails leaves an empty frame.
    int addImage(const QString& path, bool fill, int x, int y);
    // The same for a picture already loaded from path: 0, -1 without data record, -2 null.
    int addImage(const QPixmap& picture, const QString& path, bool fill, int x, int y);
    // Makes an image item for another page and only emits its insert record.
    int addImage(const QString& path, const int& noteId, const int& pageIndex);

    // Re-renders every image for the current layer size: 0, or -1 without data or items.
    int updateImageItems();
    // Releases the current image and the pixmap cache; with removeImages drops every image item.
    void clear(bool removeImages);
    bool rotate(double angle);

signals:
    // A new heap tagTrails; the receiver owns it. Freed here when nothing is connected.
    void sigAddImageTrail(void* record);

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
    // Asks for the image's picture at its scale; the old pixmap stays until it comes, and for good
    // when the file does not load or the result would exceed kMaxPictureSide.
    void reloadPixmap(QSharedPointer<PaletteImageItem>& item);

private:
    void setupConnection();
    int liveCount() const;
    // Device units per widget pixel; not usable (0 or not finite) before a device size is set.
    double scale() const;
    // The scale at which a picture of that size is placed on the layer, and its size there.
    double placedScale(const QSize& picture, bool fill) const;
    QSize shownSize(const QSize& picture, bool fill) const;
    // `picture` is the file's picture at its original size, or already at its shown size.
    // A null `picture` leaves the pixmap to the decode that the caller asks for.
    QSharedPointer<PaletteImageItem> insertImage(const QPixmap& picture, const QSize& original,
                                                 const QString& path, bool fill, int x, int y, bool centre);
    // `original` is the size of the picture in the item's file.
    void reloadPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& original);
    void requestPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& size);
    void takePixmap(quint64 key, const QImage& picture);
    // Stops decoding for images that are gone.
    void dropGoneRequests();
    // The image's size in widget pixels, unrotated: the size of the picture it waits for, else
    // of its pixmap.
    QSize frameSize(const PaletteImageItem& item) const;
    void emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation, bool withPage);
    void emitTrail(tagTrails* record);

    VelloCanvasWidget_Data* m_pData = nullptr;
    QSharedPointer<PaletteImageItem> m_currentItem;
    int m_menuIndex = -1;
    int m_dragState = 0; // 0 idle, 1 released, 2 dragging
    QPointF m_pressPoint;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    VloPictureLoader* m_loader = nullptr;
    // The images waiting for a picture, by the key of their request, and the size asked for.
    struct Awaited
    {
        QWeakPointer<PaletteImageItem> item;
        QSize size;
    };
    QHash<quint64, Awaited> m_awaited;
};
