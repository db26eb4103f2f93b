#include "VloCustomenu.h"

#include "VloNativeHooks.h"
#include "VloPopupReplay.h"
#include "VloShadowFrame.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QWindow>

namespace {

// Process-wide: the drop shadow belongs to the native window class, so clearing it once
// covers every later pop-up. GUI thread only.
bool g_dropShadowCleared = false;

} // namespace

VloCustomenu::VloCustomenu(QWidget* parent) : QMenu(parent)
{
    setMouseTracking(true);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName("VloCustomenu");
    setContentsMargins(10, 10, 10, 10);
}

VloCustomenu::~VloCustomenu() = default;

bool VloCustomenu::dropShadowCleared()
{
    return g_dropShadowCleared;
}

void VloCustomenu::setOpenedBy(QWidget* opener)
{
    m_opener = opener;
}

bool VloCustomenu::event(QEvent* event)
{
    if (event->type() == QEvent::WinIdChange && !g_dropShadowCleared) {
        g_dropShadowCleared = true;
        VloNativeHooks::clearPopupDropShadow(this);
    }
    return QMenu::event(event);
}

void VloCustomenu::setVisible(bool visible)
{
    if (visible && !isVisible())
        VloShadowFrame::prepare(this);
    QMenu::setVisible(visible);
}

void VloCustomenu::paintEvent(QPaintEvent* event)
{
    QMenu::paintEvent(event);
    VloShadowFrame::paintBand(this);
}

void VloCustomenu::mousePressEvent(QMouseEvent* event)
{
    if (rect().contains(event->pos())) {
        QMenu::mousePressEvent(event);
        return;
    }
    // Qt replays the closing press to the window below only when it got the pointer grab for
    // the menu, which X does not always grant (not under Xvfb without a window manager). Then
    // the widget under the pointer never becomes the button-down widget, Qt drops the moves and
    // the release of the drag, and a stroke begun with this press is lost. So the menu always
    // replays the click itself, with Qt's own replay off so that it arrives once.
    setAttribute(Qt::WA_NoMouseReplay);
    QMenu::mousePressEvent(event);
    if (isVisible())
        return;
    VloPopupReplay::replay(*event, replayTarget(event->globalPos()), windowHandle());
}

QWindow* VloCustomenu::replayTarget(const QPoint& globalPos) const
{
    QWidget* under = QApplication::widgetAt(globalPos);
    if (!under)
        return nullptr;
    // A press on the opener would open the menu again.
    if (m_opener && (under == m_opener || m_opener->isAncestorOf(under)))
        return nullptr;
    const QWidget* modal = QApplication::activeModalWidget();
    if (modal && modal != under->window())
        return nullptr;
    return under->window()->windowHandle();
}
