#pragma once

#include "PaletteImageItem.h"
#include "VloCanvasWidgetGlobal.h"

#include <QSharedPointer>
#include <QWidget>

struct VelloCanvasWidget_Data;
struct tagTrails;

// The picture layer of a canvas. Its images are the image items of the canvas's one item list;
// it adds them, paints them turned, and in the select tool lets the teacher move an image with
// the left button, zoom it with the wheel, and delete or turn it from its context menu. Each
// change leaves one trail record.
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
    // picture, -4 a side above kMaxPictureSide. fill scales it to the layer at (x, y); otherwise it
    // is centred and shrunk to fit when larger than the layer.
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
    // Renders the image from its file at its scale (decoded by the picture decoder process); the
    // old pixmap stays when the file does not load or the result would exceed kMaxPictureSide.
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
    int insertImage(const QPixmap& picture, const QSize& original, const QString& path, bool fill, int x,
                    int y, bool centre);
    void emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation, bool withPage);
    void emitTrail(tagTrails* record);

    VelloCanvasWidget_Data* m_pData = nullptr;
    QSharedPointer<PaletteImageItem> m_currentItem;
    int m_menuIndex = -1;
    int m_dragState = 0; // 0 idle, 1 released, 2 dragging
    QPointF m_pressPoint;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
};
