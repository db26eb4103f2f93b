#pragma once

#include "VloCanvasWidgetGlobal.h"
#include "VloPictureAnswer.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

// Pictures from files, decoded off the GUI thread for the widgets that show them. A request
// names its item by a key of the requester's choosing; the newest load for a key supersedes the
// older ones: one not yet begun is dropped, one being decoded is cancelled, and no answer of
// theirs is handed over. Loads made in one pass of the event loop are handed on together, in
// the order asked, so a burst of them for one item decodes once, as the last one asked; the
// pass's cancels follow a pass later. Loads and measures are keyed apart: a measure may have a
// load's key.
//
// All loaders of the process share their threads (VloPictureWorkers), which keep one request
// per picture (a file's identity at a size and mode) with everyone who asked for it: pictures are read in
// the order asked and decoded side by side, each once for every loader that asks for it while
// it is under way (the board and a copy of its page), and answered to each. A loader that
// cancels only leaves that request, which is cancelled once no loader is left, after a short
// grace in which an ask of the same picture takes it up again. A picture whose decode fails is
// logged once, however many asked for it; when the file was to blame it is remembered for the
// file as it is (VloPictureMemory), so that asking again for the unchanged file fails at once
// without a decoder or a second log line; a failure of the moment (a wall clock, a kill from
// outside) is tried again. Decoded
// pictures are kept for a while (VloKeptPictures): asked again, they come without a decoder.
// Answers come back to the loader's thread through queued calls; a loader destroyed meanwhile
// gets none, and its requests are dropped.
class VLO_CANVASWIDGET_EXPORT VloPictureLoader : public QObject
{
    Q_OBJECT
public:
    explicit VloPictureLoader(QObject* parent = nullptr);
    ~VloPictureLoader() override;

    // Asks for the picture in `path` at `size` for the item `key`. With Qt::KeepAspectRatio the
    // picture is fitted within `size`, its own size read off this thread.
    void load(quint64 key, const QString& path, const QSize& size,
              Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);
    // Asks for the picture's own size only, read from its header off this thread: answered by
    // sigMeasured, or by sigMeasureFailed when the header cannot be read. Every measure is
    // answered; the size of an unchanged file is read once.
    void measure(quint64 key, const QString& path);
    // Drops the item's loads; their answers are never handed over.
    void cancel(quint64 key);
    // Drops the measures of `key`; their answers are never handed over.
    void cancelMeasure(quint64 key);

signals:
    // The picture's own size, read from its header, for a measure that succeeds.
    void sigMeasured(quint64 key, const QSize& original);
    // A measure whose header could not be read, and why.
    void sigMeasureFailed(quint64 key, const QString& why);
    // The picture's own size for the newest load of `key`, read from its header before it is
    // decoded; told again when the file has been replaced meanwhile.
    void sigSized(quint64 key, const QSize& original);
    // The answer to the newest load for `key`: a null image when the picture could not be
    // decoded, which is logged, once for the file as it is.
    void sigLoaded(quint64 key, const QImage& image);

private:
    struct Wanted
    {
        QString path;
        QSize size;
        Qt::AspectRatioMode mode;
        quint64 serial;
    };

    void schedulePass();
    void submitWanted();
    // Answers of the threads that read pictures, on this loader's thread.
    void take(const VloPictureAnswer& answer);
    void takeMeasured(quint64 key, quint64 serial, bool measureOnly, const QSize& original);
    void takeMeasureFailure(quint64 key, quint64 serial, const QString& why);
    void takeLoaded(const VloPictureAnswer& answer);

    // The serial of each key's newest load, while its answer is awaited.
    QHash<quint64, quint64> m_latest;
    // The key of each measure awaited, by its serial.
    QHash<quint64, quint64> m_measures;
    // Loads of this pass of the event loop, not yet handed on.
    QHash<quint64, Wanted> m_wanted;
    // Keys cancelled in this pass, with the newest serial asked before each cancel.
    QHash<quint64, quint64> m_dropped;
    bool m_passScheduled = false;
    quint64 m_serial = 0;
};
