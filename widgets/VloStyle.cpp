/*
 * Intercepts the drawing of item view rows and passes each to the view's own drawItem() when the
 * view is of a supported type; other drawing falls through to the proxied style.
 */
#include "VloStyle.h"

#include "VloDeviceListView.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStyleOptionViewItem>

VloStyle::VloStyle() : QProxyStyle()
{
    // No base style of its own: the application's style draws everything this one passes on.
    setParent(QCoreApplication::instance());
}

VloStyle::~VloStyle() = default;

VloStyle* VloStyle::instance(const QString&)
{
    // The application object deletes the style as its child; QPointer then turns null instead of
    // dangling.
    static QPointer<VloStyle> style;
    if (!style)
        style = new VloStyle;
    return style;
}

void VloStyle::drawControl(QStyle::ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    // Null when the option is of another type, which sends the call on to the base class.
    const auto* itemOption = qstyleoption_cast<const QStyleOptionViewItem*>(option);
    if (element == QStyle::CE_ItemViewItem && itemOption && widget) {
#if defined(VLO_DEVICELIST_KIT_REVISION)
        // The widget kit's lists are device lists only.
        if (const auto* view = qobject_cast<const VloDeviceListView*>(widget)) {
            const_cast<VloDeviceListView*>(view)->drawItem(painter, *itemOption);
            return;
        }
#else
        if (const auto* view = dynamic_cast<const VloItemDrawingView*>(widget)) {
            const_cast<VloItemDrawingView*>(view)->drawItem(painter, *itemOption);
            return;
        }
#endif
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}
