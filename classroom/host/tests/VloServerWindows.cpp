#include "VloServerWindows.h"

#include <QStringList>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

QByteArray property(xcb_connection_t* c, xcb_window_t window, const char* name)
{
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    std::free(atom);
    if (!reply)
        return {};
    const QByteArray value(static_cast<const char*>(xcb_get_property_value(reply)),
                           xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

void collect(xcb_connection_t* c, xcb_window_t parent, QVector<quint32> ancestors,
             const std::function<bool(const VloServerWindow&)>& wanted, QList<VloServerWindow>& found)
{
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
    if (!tree)
        return;
    ancestors << parent;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        VloServerWindow window;
        window.id = children[i];
        window.name = property(c, children[i], "WM_NAME");
        const QByteArray pid = property(c, children[i], "_NET_WM_PID");
        if (pid.size() == 4)
            std::memcpy(&window.pid, pid.constData(), 4);
        window.ancestors = ancestors;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (attributes) {
            window.mapped = attributes->map_state != XCB_MAP_STATE_UNMAPPED;
            window.viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            if (wanted(window))
                found << window;
        }
        collect(c, children[i], ancestors, wanted, found);
    }
    std::free(tree);
}

QList<VloServerWindow> windows(const std::function<bool(const VloServerWindow&)>& wanted)
{
    QList<VloServerWindow> found;
    if (QX11Info::isPlatformX11())
        collect(QX11Info::connection(), QX11Info::appRootWindow(), {}, wanted, found);
    return found;
}

} // namespace

QList<VloServerWindow> VloServerWindows::ofProcess(qint64 pid)
{
    return windows([pid](const VloServerWindow& window) { return window.pid == quint32(pid); });
}

QList<VloServerWindow> VloServerWindows::named(const QByteArray& name)
{
    return windows([&name](const VloServerWindow& window) { return window.name == name; });
}

bool VloServerWindows::isOwn(quint32 window)
{
    if (!QX11Info::isPlatformX11())
        return false;
    const xcb_setup_t* setup = xcb_get_setup(QX11Info::connection());
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

QString VloServerWindows::describe(const QList<VloServerWindow>& windows, quint32 container)
{
    QStringList lines;
    for (const VloServerWindow& window : windows)
        lines << QStringLiteral("0x%1 \"%2\" %3, %4")
                     .arg(window.id, 0, 16)
                     .arg(QString::fromUtf8(window.name))
                     .arg(window.viewable ? "viewable"
                          : window.mapped ? "unviewable"
                                          : "unmapped")
                     .arg(window.isBelow(container) ? QStringLiteral("inside 0x%1").arg(container, 0, 16)
                                                    : QStringLiteral("outside 0x%1").arg(container, 0, 16));
    return lines.isEmpty() ? QStringLiteral("no windows") : lines.join(QStringLiteral("; "));
}
