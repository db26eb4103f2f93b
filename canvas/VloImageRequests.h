#pragma once

#include "PaletteImageItem.h"
#include "VelloCanvasDefine.h"

#include <QHash>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSet>
#include <QSharedPointer>
#include <QSize>
#include <QVector>
#include <QWeakPointer>

class QImage;
class VloPictureLoader;
struct VelloCanvasWidget_Data;
struct tagTrails;

// The requests of a picture layer for its pictures: an insert is measured off the GUI thread,
// placed and recorded once its size comes, then decoded; a stored image is measured and decoded
// at its stored size; an image gone withdraws its requests; a copy of the page asks for its
// own, joining the decodes under way. What becomes of an image is told by signals: the layer
// paints it.
class VloImageRequests : public QObject
{
    Q_OBJECT
public:
    explicit VloImageRequests(QObject* parent = nullptr);
    ~VloImageRequests() override;

    void initData(VelloCanvasWidget_Data* data);
    // The layer's size in pixels, from which the places and the device scale follow.
    void setLayerSize(const QSize& size);

    // The images in effect: those before the undo position.
    static int liveCount(const VelloCanvasWidget_Data& data);
    // Whether a picture of that size at that scale stays within the largest side.
    static bool withinLimit(const QSize& picture, double scale);

    // An insert whose place follows from its size, once read; see VelloImageWidget::addImage.
    // `file`: the identity of the file as the insert found it.
    void insert(const QString& path, const QString& file, bool fill, QPointF corner, ImageFailure onFailure);
    // An insert of a picture in hand, placed and recorded at once.
    void insertPlaced(const QPixmap& picture, const QString& path, bool fill, QPointF corner);
    // The insert record of another page's image, once its size is read.
    void recordOnPage(const QString& path, int noteId, int pageIndex);

    // Asks again for every image's picture at the layer's scale (up to `last`, -1 for all).
    void refresh(int last);
    // Asks for the image's picture at its own scale; the old one stays until it comes.
    void reload(const QSharedPointer<PaletteImageItem>& item);
    // The page goes: its inserts still waiting for their size stay that page's.
    void leavePage();
    // Stops measuring and decoding for images that are gone.
    void dropGone();
    // The image is gone from the page (deleted, cleared): nothing of it is recorded, told or
    // decoded any more, whether asked for here before the page was left and shown again or by a
    // copy of the page.
    void withdraw(const QSharedPointer<PaletteImageItem>& item);
    // The image was undone: the same as withdrawn, except that a redo asks again for what it
    // waited for.
    void undone(const QSharedPointer<PaletteImageItem>& item);
    void redone(const QSharedPointer<PaletteImageItem>& item);

    bool pending() const;
    QSet<int32_t> unplacedInserts() const;
    // Gives a copy of the page the inserts still undecided here, and has it ask for the pictures
    // still coming here at the same sizes, so that their decodes serve both.
    void copyInsertsTo(VloImageRequests* copy);
    // The size of the picture the image waits for, or an invalid size.
    QSize awaitedSize(const PaletteImageItem& item) const;

    // The item's record for `operation`, or null when it cannot be described.
    static tagTrails* imageRecord(const QSharedPointer<PaletteImageItem>& item, int operation);

signals:
    // A new heap tagTrails for the layer to hand on.
    void sigRecord(tagTrails* record);
    void sigAddFailed(const QString& path);
    void sigSettled();
    // An image changed its look, or left the page.
    void sigChanged();
    void sigTakenOff(const QSharedPointer<PaletteImageItem>& item);
    // An image of the page shows the frame of a picture that cannot be shown.
    void sigFailedFrame();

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
        // The item's key, which still finds the request once a page left has let the item go.
        int32_t id = 0;
        QSize size;
        ImageFailure onFailure = ImageFailure::KeepFrame;
        bool tell = false; // sigAddFailed when it fails
        // An insert is laid out by its picture's size: laid out again when its file turns out to
        // hold another picture by the time it is decoded.
        bool laid = false;
        bool fill = false;
        QPointF corner;
        // An inserted image is kept until its picture is in: when the page has been left
        // meanwhile, its failure still takes its trail off the page.
        QSharedPointer<PaletteImageItem> inserted;
        // The page asked for: an image of a page left and shown again is another item of the
        // same key.
        int noteId = 0;
        int pageIndex = 0;
    };
    // A copy of one of the pages, asking for its own pictures.
    struct Copy
    {
        QPointer<VloImageRequests> requests;
        int noteId = 0;
        int pageIndex = 0;
    };

    int liveCount() const { return liveCount(*m_pData); }
    // Device units per layer pixel; not usable (0 or not finite) before a device size is set.
    double scale() const;
    double placedScale(const QSize& picture, bool fill) const;
    QSize shownSize(const QSize& picture, bool fill) const;
    QSharedPointer<PaletteImageItem> appendImage(const QString& path);
    // Sizes and places the image for a picture of `original` pixels, `picture` being that picture
    // at its original size or at its shown size, or null when it is still to be decoded.
    void place(const QSharedPointer<PaletteImageItem>& item, const QPixmap& picture, const QSize& original,
               bool fill, QPointF corner, bool centre);
    void measure(const QString& path, const Measuring& measuring);
    void takeLoadSize(quint64 key, const QSize& original);
    // The image's file was replaced since its size was read: asks for the new picture at its
    // own shape.
    void resize(Awaited awaited, const QSize& original);
    void takeSize(quint64 key, const QSize& original);
    void takeSizeFailure(quint64 key, const QString& why);
    // Takes the answered measure of `key` out of the awaited ones; false when there is none, or it
    // was withdrawn meanwhile (the layer settled then).
    bool takeMeasuring(quint64 key, Measuring* measuring);
    // An insert's size came: placed and recorded on its page, shown or left, and decoded.
    void placeMeasured(const Measuring& measuring, const QSize& original);
    void placeAndRecord(const Measuring& measuring, const QSize& original);
    void recordOtherPage(const Measuring& measuring, const QSize& original);
    // The picture for the image's stored width, once its picture's size is known.
    void rescale(const QSharedPointer<PaletteImageItem>& item);
    // What an image of this page waits for when it asks for a picture of that size.
    Awaited wanted(const QSharedPointer<PaletteImageItem>& item, const QSize& size) const;
    // Asks for the picture, or, for an undone image, keeps what it waits for until its redo.
    void requestPixmap(Awaited awaited);
    void takePixmap(quint64 key, const QImage& picture);
    // An image that cannot be shown: a frame that says so, or off the page with its trail.
    void fail(const QSharedPointer<PaletteImageItem>& item, ImageFailure onFailure, bool tell, bool recorded);
    void removeImage(const QSharedPointer<PaletteImageItem>& item);
    // Ends the decodes (and with `measures` the measures) for the image of that key on that
    // page, here and in the copies of that page.
    void endRequests(int32_t id, int noteId, int pageIndex, bool measures);
    // In a copy: the image of that key is gone from the page copied.
    void endCopied(int32_t id);
    bool isUndone(const QSharedPointer<PaletteImageItem>& item) const;
    void forgetUndoneGone();
    void settleIfDone();
    // An insert the teacher took back (cleared, or undone and then replaced) before its size came.
    bool withdrawn(const Measuring& measuring) const;
    // An insert of the page copied whose failure is logged and told there.
    bool copiedInsert(const Measuring& measuring) const;
    // The image of this page with that key, if there is one.
    QSharedPointer<PaletteImageItem> imageWithKey(int32_t id) const;
    // Stops measuring the image: its size is known.
    void dropMeasures(const QSharedPointer<PaletteImageItem>& item);
    void emitRecord(const QSharedPointer<PaletteImageItem>& item, int operation);
    void emitRecordOn(const QSharedPointer<PaletteImageItem>& item, int operation, int noteId, int pageIndex);

    VelloCanvasWidget_Data* m_pData = nullptr;
    QSize m_layer;
    VloPictureLoader* m_loader = nullptr;
    // The images waiting for a picture, by the key of their request (the item's address).
    QHash<quint64, Awaited> m_awaited;
    // The sizes asked for, by the key of their request.
    QHash<quint64, Measuring> m_measuring;
    quint64 m_measureSerial = 0;
    // A copy's images that are inserts still undecided on the page copied.
    QSet<int32_t> m_takeOffOnFailure;
    // What undone images waited for, by their key: asked for again when they are redone.
    QHash<int32_t, Awaited> m_undone;
    // The copies made of the pages here that may still ask for their pictures.
    QVector<Copy> m_copies;
};
