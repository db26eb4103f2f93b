#pragma once

#include "VelloCanvasDefine.h"
#include "VloCanvasWidgetGlobal.h"

#include <QPointF>

// The one device size of the process (pen-device units, 0 x 0 until set) and the conversions
// between device units and the pixels of a canvas of a given size. Every canvas of the process
// shares the size: the last setting holds for all.

// Sets both extents at once. A size that is not positive on either axis is ignored: it would
// turn every mapped point into an infinite or undefined value.
VLO_CANVASWIDGET_EXPORT void setDeviceSize(int width, int height);
VLO_CANVASWIDGET_EXPORT int deviceWidth();
VLO_CANVASWIDGET_EXPORT int deviceHeight();

// Device width over the canvas's larger extent.
VLO_CANVASWIDGET_EXPORT double getDeviceScale(const int& canvasWidth, const int& canvasHeight);
VLO_CANVASWIDGET_EXPORT double getWidthScale(const int& extent);
VLO_CANVASWIDGET_EXPORT double getHeightScale(const int& extent);
// In place: both coordinates divided (to canvas) or multiplied (to device) by getDeviceScale.
VLO_CANVASWIDGET_EXPORT void scaleDeviceToCanvas(QPointF& point, const int& canvasWidth,
                                                 const int& canvasHeight);
VLO_CANVASWIDGET_EXPORT void scaleCanvasToDevice(QPointF& point, const int& canvasWidth,
                                                 const int& canvasHeight);
// In place: the normal direction as scaleDeviceToCanvas; the rotated one lays the device's y
// axis along the canvas width and its x axis, reversed, along the canvas height, each axis with
// its own factor.
VLO_CANVASWIDGET_EXPORT void mapDeviceToCanvas(QPointF& point, CanvasDirection direction,
                                               const int& canvasWidth, const int& canvasHeight);
