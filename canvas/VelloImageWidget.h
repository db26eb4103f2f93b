#pragma once

#include "PaletteImageItem.h"
#include "VelloCanvasDefine.h"
#include "VloCanvasWidgetGlobal.h"

#include <QHash>
#include <QRgb>
#include <QSet>
#include <QSharedPointer>
#include <QWeakPointer>
#include <QWidget>

class QPainter;
class VloPictureLoader;
struct VelloCanvasWidget_Data;
struct tagTrails;

// The picture layer of a canvas. Its images are the image items of the canvas's one item list;
// it adds them, paints them turned, and in the select tool lets the teacher move an image with
// the left button, zoom it with the wheel, and delete or turn it from its context menu. Each
// change leaves one trail record. Pictures are measured and decoded off the GUI thread
// (VloPictureLoader): an image shows its old picture in its new frame until the new picture
// comes, or, without one, a frame of its size with a loading sign; a picture that cannot be shown
// is a frame that says so, or, when just inserted, is taken off the page again.
class VLO_CANVASWIDGET_EXPORT VelloImageWidget : public QWidget
{
    Q_OBJECT
public:
    // Largest picture side, in pixels, that a file may have and a rendered image may reach.
    static constexpr int kMaxPictureSide = 10000;
    // The fill of an image's frame while its picture loads, and when it cannot be shown.
    static constexpr QRgb kLoadingFill = 0xffe8eef4;
    static constexpr QRgb kFailedFill = 0xfff4e4e4;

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

signals:
    // A new heap tagTrails; the receiver owns it. Freed here when nothing is connected.
    void sigAddImageTrail(void* record);
    // A picture given to addImage could not be shown.
    void sigAddFailed(const QString& path);
    // The last picture the board waited for has come, or has failed.
    void sigPicturesSettled();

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
    // What a picture's size, once read, is wanted for.
    struct Measuring
    {
        enum Purpose
        {
            Place,     // an inserted image takes its place
            Refresh,   // a stored image takes its scale from its stored width
            OtherPage, // only the insert record of another page's image
        };
        Purpose purpose = Refresh;
        QWeakPointer<PaletteImageItem> item;
        bool fill = false;
        QPointF corner;
        ImageFailure onFailure = ImageFailure::KeepFrame;
        // Place: the image is kept until its size is in, so that a page left meanwhile still
        // gets it (left), on the page it was inserted on.
        QSharedPointer<PaletteImageItem> inserted;
        bool left = false;
        // OtherPage and Place: the record's page. OtherPage: the record's path and key, and the
        // layer's size when it was asked.
        QString path;
        int noteId = 0;
        int pageIndex = 0;
        int32_t id = 0;
        QSize layer;
    };
    // An image waiting for its picture, and the size asked for.
    struct Awaited
    {
        QWeakPointer<PaletteImageItem> item;
        QSize size;
        ImageFailure onFailure = ImageFailure::KeepFrame;
        bool tell = false; // sigAddFailed when it fails
        // An inserted image is kept until its picture is in: when the page has been left
        // meanwhile, its failure still takes its trail off the page.
        QSharedPointer<PaletteImageItem> inserted;
    };

    void setupConnection();
    int liveCount() const;
    // Device units per widget pixel; not usable (0 or not finite) before a device size is set.
    double scale() const;
    // The scale at which a picture of that size is placed on the layer, and its size there.
    double placedScale(const QSize& picture, bool fill) const;
    QSize shownSize(const QSize& picture, bool fill) const;
    // Appends a new image at the undo position; its place follows from place().
    QSharedPointer<PaletteImageItem> appendImage(const QString& path);
    // Sizes and places the image for a picture of `original` pixels, `picture` being that picture
    // at its original size or at its shown size, or null when it is still to be decoded.
    void place(const QSharedPointer<PaletteImageItem>& item, const QPixmap& picture, const QSize& original,
               bool fill, QPointF corner, bool centre);
    // Asks the loader for the picture's size; the answer goes to the purpose.
    void measure(const QString& path, const Measuring& measuring);
    void takeSize(quint64 key, const QSize& original);
    void takeSizeFailure(quint64 key, const QString& why);
    void placeMeasured(const Measuring& measuring, const QSize& original);
    // An image inserted on a page left before its size came: recorded on that page, and decoded
    // only to know whether it is to be taken off again.
    void placeOnLeftPage(const Measuring& measuring, const QSize& original);
    void recordOtherPage(const Measuring& measuring, const QSize& original);
    // The picture for the image's stored width, once its picture's size is known.
    void rescale(const QSharedPointer<PaletteImageItem>& item);
    void requestPixmap(const QSharedPointer<PaletteImageItem>& item, const QSize& size,
                       ImageFailure onFailure = ImageFailure::KeepFrame, bool tell = false);
    void takePixmap(quint64 key, const QImage& picture);
    // An image that cannot be shown: a frame that says so, or off the page with its trail.
    void fail(const QSharedPointer<PaletteImageItem>& item, ImageFailure onFailure, bool tell, bool recorded);
    void removeImage(const QSharedPointer<PaletteImageItem>& item);
    void settleIfDone();
    // An insert the teacher took back (cleared, or undone and then replaced) before its size came.
    bool withdrawn(const Measuring& measuring) const;
    // Takes the answered measure of `key` out of the awaited ones; false when there is none, or it
    // was withdrawn meanwhile (the layer settled then).
    bool takeMeasuring(quint64 key, Measuring* measuring);
    // Stops measuring and decoding for images that are gone.
    void dropGoneRequests();
    // The image's size in widget pixels, unrotated: the size of the picture it waits for, else
    // of its pixmap.
    QSize frameSize(const PaletteImageItem& item) const;
    void paintFrame(QPainter& painter, const QRectF& frame, bool failed) const;
    // The item's record for `operation`, or null when it cannot be described.
    tagTrails* imageRecord(const QSharedPointer<PaletteImageItem>& item, int operation) const;
    void emitImageTrail(const QSharedPointer<PaletteImageItem>& item, int operation, bool withPage);
    void emitImageTrailOn(const QSharedPointer<PaletteImageItem>& item, int operation, int noteId,
                          int pageIndex);
    void emitTrail(tagTrails* record);

    VelloCanvasWidget_Data* m_pData = nullptr;
    QSharedPointer<PaletteImageItem> m_currentItem;
    int m_menuIndex = -1;
    int m_dragState = 0; // 0 idle, 1 released, 2 dragging
    QPointF m_pressPoint;
    int m_canvasWidth = 0;
    int m_canvasHeight = 0;
    VloPictureLoader* m_loader = nullptr;
    // The images waiting for a picture, by the key of their request (the item's address).
    QHash<quint64, Awaited> m_awaited;
    // The sizes asked for, by the key of their request (odd, never an item's address).
    QHash<quint64, Measuring> m_measuring;
    quint64 m_measureSerial = 0;
    // A copy's images that are inserts still undecided on the page copied.
    QSet<int32_t> m_takeOffOnFailure;
};
