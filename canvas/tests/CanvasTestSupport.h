#pragma once

// Small helpers shared by the canvas widget tests: a shown canvas of a given size, a receiver
// that owns the trail records it gets, and mouse events at sub-pixel positions.

#include "DecoderProcesses.h"
#include "PaletteImageItem.h"
#include "PaletteLineItem.h"
#include "VelloCanvasTrails.h"
#include "VelloCanvasWidget.h"
#include "VelloImageWidget.h"
#include "VelloPaletteWidget.h"
#include "VloPictureLoader.h"
#include "VloStorageDefine.h"

#include <QApplication>
#include <QMouseEvent>
#include <QObject>
#include <QTest>

#include <memory>
#include <vector>

// Takes every record of a canvas, as the classroom program's trail-save thread would.
class RecordSink : public QObject
{
    Q_OBJECT
public:
    explicit RecordSink(VelloCanvasWidget* canvas)
    {
        connect(canvas, &VelloCanvasWidget::sigAddLine, this, &RecordSink::take);
    }

    std::vector<std::unique_ptr<tagTrails>> records;

    const tagTrails& last() const { return *records.back(); }
    size_t size() const { return records.size(); }
    void clear() { records.clear(); }

public slots:
    void take(void* record) { records.emplace_back(static_cast<tagTrails*>(record)); }
};

// A canvas fixed to size, shown, with the given device size.
inline std::unique_ptr<VelloCanvasWidget> makeCanvas(QSize size, int deviceWidth, int deviceHeight)
{
    auto canvas = std::make_unique<VelloCanvasWidget>();
    canvas->setCurrentDeviceSize(deviceWidth, deviceHeight);
    canvas->setCanvasSize(size);
    canvas->show();
    return canvas;
}

inline VelloPaletteWidget* strokeLayer(VelloCanvasWidget* canvas)
{
    return canvas->findChild<VelloPaletteWidget*>();
}

inline VelloImageWidget* imageLayer(VelloCanvasWidget* canvas)
{
    return canvas->findChild<VelloImageWidget*>();
}

// Whether every picture the image layer waits for has come (or failed), and no decoder of this
// process is still at work on one (a picture the layer no longer waits for ends with its decode).
inline bool picturesSettled(VelloCanvasWidget* canvas)
{
    return !canvas->picturesPending() && DecoderProcesses::busy() == 0;
}

// The canvas's item list; getOriginalCanvasItem first drops undone items.
inline const CanvasItemList& itemList(VelloCanvasWidget* canvas)
{
    return *static_cast<const CanvasItemList*>(canvas->getOriginalCanvasItem());
}

// Sends a mouse event with a sub-pixel position; returns whether the widget accepted it.
inline bool sendMouse(QWidget* widget, QEvent::Type type, QPointF pos, Qt::MouseButton button,
                      Qt::MouseButtons buttons)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos.toPoint()), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

inline void press(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonPress, pos, button, button);
}

inline void move(QWidget* w, QPointF pos, Qt::MouseButtons buttons = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseMove, pos, Qt::NoButton, buttons);
}

inline void release(QWidget* w, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
{
    sendMouse(w, QEvent::MouseButtonRelease, pos, button, Qt::NoButton);
}

// A drag along the points, pressed at the first and released at the last.
inline void drag(QWidget* w, const QVector<QPointF>& points)
{
    press(w, points.first());
    for (int i = 1; i < points.size(); ++i) {
        move(w, points[i]);
    }
    release(w, points.last());
}

// The stroke layer's picture without any background.
inline QImage layerPicture(QWidget* layer)
{
    QImage picture(layer->size(), QImage::Format_ARGB32);
    picture.fill(Qt::transparent);
    layer->render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture;
}
