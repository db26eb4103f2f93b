#pragma once

#include "CVelloWidget.h"
#include "VelloCanvasDefine.h"
#include "VelloCanvasWidget_Data.h"
#include "VloCanvasWidgetGlobal.h"
#include "VloImagePlace.h"

#include <QPoint>
#include <QSize>

class VelloImageWidget;
class VelloPaletteWidget;

// The drawing board: an image layer with the stroke layer on top, both at the canvas's fixed
// size and sharing one data record. The canvas pans itself in the drag tool, forwards pen-device
// samples to the stroke layer, relays every trail record of both layers through sigAddLine and
// offers the page-level operations.
class VLO_CANVASWIDGET_EXPORT VelloCanvasWidget : public CVelloWidget
{
    Q_OBJECT
public:
    enum WindowType
    {
        CANVAS_WINDOW_MAIN = 0,    // the classroom board
        CANVAS_WINDOW_STUDENT = 1, // a student's canvas
    };

    explicit VelloCanvasWidget(WindowType type = CANVAS_WINDOW_MAIN, QWidget* parent = nullptr);
    ~VelloCanvasWidget() override;

    void setPenStatus(penMode mode);
    penMode penStatus() const;
    void setPenWidth(int width);
    int penWidth() const;
    void setPenWidthF(double width);
    double penWidthF() const;
    void setPenColor(const QColor& color);
    QColor penColor() const;

    int addImage(const QString& path, bool fill, int x, int y,
                 ImageFailure onFailure = ImageFailure::TakeOff);
    int addImage(const QPixmap& picture, const QString& path, bool fill, int x, int y);
    int addImage(const QString& path, const int& noteId, const int& pageIndex);

    // The process-wide pen-device size (device units); a size that is not positive is ignored.
    void setCurrentDeviceSize(const int& width, const int& height);
    static double getDeviceAspectRatio();

    void setCanvasDirection(CanvasDirection direction);
    CanvasDirection canvasDirection() const;
    // Fixes canvas and layers to the size; an empty size takes the parent's (written back).
    void setCanvasSize(QSize& size);
    // The size recorded first after a setCanvasSize, kept for good.
    QSize getInitCanvasSize();

    // Empties the board for another page; pictures inserted on this one and still waiting for
    // their size are recorded on it once it comes.
    void clear();
    // Takes the strokes off the page, the pictures staying: the page counts as changed, and its
    // thumbnail, which shows the strokes, is dropped.
    void clearPalette();
    void clearImage();

    // Loads a page from the address of a std::vector<tagTrails>. Records whose text does not
    // parse are skipped and logged; the load still completes and then returns false.
    bool setCanvasItem(void** records, bool clearFirst);
    bool setPlayTrackData(void** records, bool clearFirst);
    // Drops the undone items and returns the address of the item list.
    void* getOriginalCanvasItem();
    bool getOriginalCanvasItem(void** records);
    // Makes `copy` show this page as it stands, the undone items left as they are: its items in
    // effect, and its pictures still being inserted, which fail there as they do here (taken off,
    // not shown as pictures that cannot be shown).
    void copyPageTo(VelloCanvasWidget* copy) const;
    int getItemCount() const;
    bool canvasExistImageItem() const;
    // Whether a picture of the page is still to come (its size or its decode).
    bool picturesPending() const;
    // A picture of the page as it was last seen whole (its thumbnail), and the images it shows
    // (shownImages() then): those of its pictures still to come that it shows, of the same file
    // and where they still are, are drawn from it, their part scaled up. A clear drops it.
    void setPageThumbnail(const QImage& thumbnail, const VloImagePlaces& shown);
    // The images in effect whose pictures show now, and where.
    VloImagePlaces shownImages() const;
    // The whole canvas; with w and h both non-zero scaled to fit a w x w square.
    QPixmap getCanvasPixmap(int w, int h);

    bool startPlayTrack(int position);
    void pausePlayTrack();
    void endPlayTrack();
    void playStepPosition(const int& position);

    void setNoteId(int& noteId);
    void setNotePageIndex(int& pageIndex);
    void undo();
    void redo();
    void reloadTeaching();
    bool bIsModify() const;
    void setIsOpenPress(bool pressure);
    // Kept for callers; the canvas draws the same whether its window is active or not.
    void inactiveWindowDraw(bool inactive);
    void setImageCache(QImage* cache);
    bool test();

signals:
    void sigDbClickCanvas();
    void sigPlayStepPlus();
    // A new heap tagTrails for each change of the page; the receiver owns it. Freed here when
    // nothing is connected.
    void sigAddLine(void* record);
    // A picture given to addImage could not be shown (the image layer's sigAddFailed).
    void sigAddFailed(const QString& path);
    // The last picture the page waited for has come, or has failed.
    void sigPicturesSettled();
    // The image layer's sigFailedFrame.
    void sigFailedFrame();

public slots:
    void beginDrawLine(QPointF point, float width, short nTrackType = 0);
    void doingDrawLine(QPointF point, float width, short nTrackType = 0);
    void endDrawLine(short nTrackType = 0);
    void doingFloatLine(QPointF point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayTrail(void* record);
    bool loadPage(void** records, bool clearFirst, bool resetModified);
    void stopPlaying();

    VelloImageWidget* m_pImageWidget = nullptr;
    VelloPaletteWidget* m_pPaletteWidget = nullptr;
    VelloCanvasWidget_Data* m_pData = nullptr;
    QPoint m_dragOffset;
    bool m_bDragging = false;
    QSize m_initCanvasSize;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
};
