#include "VloCustomenu.h"

#include "VloNativeHooks.h"
#include "VloShadowFrame.h"

#include <QEvent>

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
