/*
 * Holds one device size for the process and turns points from device units to canvas pixels and
 * back by ratios of device extent to canvas extent. setDeviceSize has to run first: until then
 * both extents are 0, and so is the scale for any non-zero extent.
 */
#include "VelloDeviceScale.h"

namespace {
int s_deviceWidth = 0;
int s_deviceHeight = 0;
} // namespace

void setDeviceSize(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    s_deviceWidth = width;
    s_deviceHeight = height;
}

int deviceWidth()
{
    return s_deviceWidth;
}

int deviceHeight()
{
    return s_deviceHeight;
}

double getDeviceScale(const int& canvasWidth, const int& canvasHeight)
{
    const int larger = canvasWidth > canvasHeight ? canvasWidth : canvasHeight;
    // Divided as doubles, so an extent of 0 gives infinity or NaN, which a caller can test for. A
    // device 20000 wide and a canvas of 1000 x 800 give 20.
    return static_cast<double>(s_deviceWidth) / static_cast<double>(larger);
}

double getWidthScale(const int& extent)
{
    return static_cast<double>(s_deviceWidth) / static_cast<double>(extent);
}

double getHeightScale(const int& extent)
{
    return static_cast<double>(s_deviceHeight) / static_cast<double>(extent);
}

void scaleDeviceToCanvas(QPointF& point, const int& canvasWidth, const int& canvasHeight)
{
    const double scale = getDeviceScale(canvasWidth, canvasHeight);
    point.setX(point.x() / scale);
    point.setY(point.y() / scale);
}

void scaleCanvasToDevice(QPointF& point, const int& canvasWidth, const int& canvasHeight)
{
    const double scale = getDeviceScale(canvasWidth, canvasHeight);
    point.setX(point.x() * scale);
    point.setY(point.y() * scale);
}

void mapDeviceToCanvas(QPointF& point, CanvasDirection direction, const int& canvasWidth,
                       const int& canvasHeight)
{
    if (direction == CANVAS_DIRECTION_NORMAL) {
        scaleDeviceToCanvas(point, canvasWidth, canvasHeight);
        return;
    }
    // Each axis reads the other's coordinate, so both results are worked out before the point is
    // written.
    const double x = point.y() / getHeightScale(canvasWidth);
    const double y = (static_cast<double>(s_deviceWidth) - point.x()) / getWidthScale(canvasHeight);
    point.setY(y);
    point.setX(x);
}
