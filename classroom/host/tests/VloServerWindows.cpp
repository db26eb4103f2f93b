/*
 * Asks the X server for its windows over Qt's connection, in two ways. One walks the whole tree
 * recursively, waiting for each answer, and keeps the windows a predicate accepts. The other reads
 * three levels in batches, queues a VloX11WindowCheck for each window on the way, and then picks
 * the first match in tree order. Other programs may destroy windows meanwhile, so a missing reply
 * means a window to skip. Without an X11 platform the searches find nothing.
 */
#include "VloServerWindows.h"

#include "VloX11WindowCheck.h"

#include <QHash>
#include <QStringList>
#include <QX11Info>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Costs two round trips. An absent property, a vanished window and an empty value all come back as
// an empty array. The length limit counts 32-bit units, so at most 4096 bytes are read.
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
    // The list was passed by value: the addition reaches this subtree but not the caller's other
    // branches.
    ancestors << parent;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        VloServerWindow window;
        window.id = children[i];
        window.name = property(c, children[i], "WM_NAME");
        const QByteArray pid = property(c, children[i], "_NET_WM_PID");
        // Any other size leaves the pid at 0, the mark of a window without a usable claim.
        if (pid.size() == 4)
            std::memcpy(&window.pid, pid.constData(), 4);
        window.ancestors = ancestors;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        // No attributes means the window went away after the tree was read, so it is not offered
        // to the predicate.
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

// The windows up to three levels below the root, with their children in stacking order. Each
// level's requests are sent at once: a crowded screen costs a few round trips, not a few per
// window.
struct Tree
{
    QHash<xcb_window_t, QVector<xcb_window_t>> children;

    static Tree below(xcb_connection_t* c, xcb_window_t root, VloX11WindowCheck& check)
    {
        Tree tree;
        QVector<xcb_window_t> level{root};
        for (int depth = 1; depth <= 3 && !level.isEmpty(); ++depth) {
            QVector<xcb_query_tree_cookie_t> cookies;
            cookies.reserve(level.size());
            // All requests of a level go out before the first reply is awaited; cookie i belongs
            // to the parent at index i.
            for (const xcb_window_t parent : qAsConst(level))
                cookies << xcb_query_tree(c, parent);
            QVector<xcb_window_t> next;
            for (int i = 0; i < level.size(); ++i) {
                xcb_query_tree_reply_t* reply = xcb_query_tree_reply(c, cookies.at(i), nullptr);
                // A parent that is gone gets no entry, which first() reads as having no children.
                if (!reply)
                    continue;
                const xcb_window_t* first = xcb_query_tree_children(reply);
                QVector<xcb_window_t>& children = tree.children[level.at(i)];
                for (int j = 0; j < xcb_query_tree_children_length(reply); ++j) {
                    children << first[j];
                    check.send(first[j]);
                }
                next += children;
                std::free(reply);
            }
            level = next;
        }
        return tree;
    }

    // The first of `wanted` depth first, as deep as the tree was read.
    xcb_window_t first(xcb_window_t parent, const QVector<quint32>& wanted) const
    {
        // A match below an earlier sibling wins over a later sibling: with A and B under the root,
        // C under A, and B and C wanted, the result is C. A window without an entry yields an
        // empty list, which ends the recursion.
        for (const xcb_window_t child : children.value(parent)) {
            if (wanted.contains(child))
                return child;
            if (const xcb_window_t found = first(child, wanted))
                return found;
        }
        return XCB_WINDOW_NONE;
    }
};

} // namespace

quint32 VloServerWindows::childWindow(const QByteArray& title, qint64 pid)
{
    // A pid of 0 has to be refused: the check keeps 0 for a window without a claim, so the two
    // would compare equal.
    if (!QX11Info::isPlatformX11() || pid <= 0)
        return 0;
    xcb_connection_t* c = QX11Info::connection();
    VloX11WindowCheck check(c, title, quint32(pid));
    const xcb_window_t root = xcb_window_t(QX11Info::appRootWindow());
    const Tree tree = Tree::below(c, root, check);
    // Replies come in the order of their requests: once this one is in, so are the check's.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    QVector<quint32> matching;
    // With every reply in, 0 means that all windows have been judged, not that some are still
    // pending.
    while (const quint32 window = check.poll())
        matching << window;
    // The matches were collected level by level, so the tree is searched again to get the
    // depth-first order.
    return matching.isEmpty() ? 0 : tree.first(root, matching);
}

QList<VloServerWindow> VloServerWindows::ofProcess(qint64 pid)
{
    // Goes by the pid the window itself claims; childWindow() also consults the server's record
    // where it is available.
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
    // The server gives each connection a base and a mask for the ids it may create. With base
    // 0x2e00000 and mask 0x1fffff, window 0x2e00007 reduces to the base and is own, while
    // 0x3000007 reduces to 0x3000000 and is not.
    return (window & ~setup->resource_id_mask) == setup->resource_id_base;
}

// A line reads like: 0x2e00007 "Interaction" viewable, inside 0x1a00003. The container itself, if
// listed, shows as outside, because a window is not among its own ancestors.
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
