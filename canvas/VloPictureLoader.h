#pragma once

#include "VloCanvasWidgetGlobal.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

namespace VloPictureLoaderDetail {
class Worker;
}

// Pictures from files, decoded off the GUI thread for the widgets that show them. A request
// names its item by a key of the requester's choosing; the newest request for a key supersedes
// the older ones: one not yet begun is dropped, one being decoded is cancelled, and no result of
// theirs is handed over. Requests made in one pass of the event loop reach the worker together,
// so a burst of them for one item decodes once, as the last one asked.
//
// All loaders of the process share one worker thread, which decodes one picture at a time
// through the picture decoder (VloPictureDecoder). Results come back to the loader's thread
// through a queued call; a loader destroyed meanwhile gets none, and its requests are dropped.
class VLO_CANVASWIDGET_EXPORT VloPictureLoader : public QObject
{
    Q_OBJECT
public:
    // Decodes the picture in `path` at `size`, asking `cancelled` now and then; a null image
    // with `failure` set when it cannot.
    using Decode = std::function<QImage(const QString& path, const QSize& size,
                                        const std::function<bool()>& cancelled, QString* failure)>;
    // The picture's own size from its header; invalid with `failure` set when it has none.
    using Measure = std::function<QSize(const QString& path, QString* failure)>;

    explicit VloPictureLoader(QObject* parent = nullptr);
    ~VloPictureLoader() override;

    // Asks for the picture in `path` at `size` for the item `key`. With Qt::KeepAspectRatio the
    // picture is fitted within `size`, its own size read on the worker.
    void load(quint64 key, const QString& path, const QSize& size,
              Qt::AspectRatioMode mode = Qt::IgnoreAspectRatio);
    // Asks for the picture's own size only, read from its header off this thread: answered by
    // sigMeasured, or by sigMeasureFailed when the header cannot be read.
    void measure(quint64 key, const QString& path);
    // Drops the item's request; its result is never handed over.
    void cancel(quint64 key);
    // Requests whose result has not come yet.
    int pending() const { return m_latest.size(); }

    // How every loader decodes from the next picture on; tests put stand-ins here. Empty
    // functions bring back the picture decoder.
    static void setDecoder(const Decode& decode, const Measure& measure);

signals:
    // The picture's own size, read from its header, before it is decoded; for every load whose
    // header reads, and for every measure that succeeds.
    void sigMeasured(quint64 key, const QSize& original);
    // A measure whose header could not be read, and why.
    void sigMeasureFailed(quint64 key, const QString& why);
    // The result of the newest request for `key`: a null image when the picture could not be
    // decoded, which is logged here, once.
    void sigLoaded(quint64 key, const QImage& image);

private:
    struct Wanted
    {
        QString path;
        QSize size;
        Qt::AspectRatioMode mode;
        quint64 serial;
    };

    void submitWanted();
    void deliver(quint64 key, quint64 serial, const QString& path, const QImage& image,
                 const QString& failure);

    friend class VloPictureLoaderDetail::Worker;

    std::shared_ptr<VloPictureLoaderDetail::Worker> m_worker;
    // The serial of each key's newest request, while its result is awaited.
    QHash<quint64, quint64> m_latest;
    // Requests of this pass of the event loop, not yet handed to the worker.
    QHash<quint64, Wanted> m_wanted;
    quint64 m_serial = 0;
};
