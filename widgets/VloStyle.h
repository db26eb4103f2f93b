#pragma once

#include "VloDeviceListGlobal.h"

#include <QProxyStyle>

// The one style of the device lists (and, in the classroom widgets library, of the preview
// lists): it hands the painting of each item of such a view to that view, and leaves
// everything else to the application's style.
class VLO_DEVICELIST_EXPORT VloStyle : public QProxyStyle
{
public:
    // The shared style, made on the first call; `key` is not used. It belongs to the
    // application object.
    static VloStyle* instance(const QString& key);

    void drawControl(QStyle::ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    VloStyle();
    ~VloStyle() override;
};
