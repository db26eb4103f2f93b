#pragma once

#include <QMetaType>
#include <QString>

#include <deque>

// Device names as they travel through the toolbar's and the device panel's signals.
typedef std::deque<QString> VloDeviceDataArray;
Q_DECLARE_METATYPE(VloDeviceDataArray)
