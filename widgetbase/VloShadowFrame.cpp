#include "VloShadowFrame.h"

#include "StretchWidget.h"
#include "VloCompositing.h"

#include <QBitmap>
#include <QCoreApplication>
#include <QEvent>
#include <QImage>
#include <QLayout>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QVariant>
#include <QWidget>

namespace {

const char kBuiltBand[] = "_vlo_builtShadowBand";
const char kComposited[] = "_vlo_composited";

// QWidget::destroy() is protected; a window hidden by its owner may still drop its native window
// so that the next show makes a new one.
struct NativeWindow : QWidget
{
    static void release(QWidget* window) { (window->*&NativeWindow::destroy)(true, true); }
};

// Keeps the mask of windows shown without compositing in step with what they paint.
class Shaper : public QObject
{
public:
    using QObject::QObject;

    static Shaper* instance()
    {
        static QPointer<Shaper> shaper;
        if (!shaper)
            shaper = new Shaper(QCoreApplication::instance());
        return shaper;
    }

    static void shape(QWidget* window)
    {
        // Qt draws a window only inside its mask: the old shape must not clip the new one.
        window->clearMask();
        const QRegion painted = VloShadowFrame::paintedRegion(window);
        if (painted != QRegion(window->rect()))
            window->setMask(painted);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            if (window->isVisible())
                shape(window);
            break;
        case QEvent::LayoutRequest:
            // A child shown or hidden: shape the window once its layout has placed the children.
            QTimer::singleShot(0, window, [window] {
                if (window->isVisible() && VloShadowFrame::band(window) == 0)
                    shape(window);
            });
            break;
        default:
            break;
        }
        return false;
    }
};

void setMargins(QWidget* window, QLayout* room, int band)
{
    const QMargins margins(band, band, band, band);
    if (room)
        room->setContentsMargins(margins);
    else
        window->setContentsMargins(margins);
}

// Grows (or shrinks) the window by the change of its band on every side, keeping the content
// where it was. A window that Qt has not sized or placed yet gets its size and place at the show.
void adjustGeometry(QWidget* window, int delta)
{
    const QSize grown = window->size() + QSize(2 * delta, 2 * delta);
    bool fixed = false;
    if (window->minimumWidth() == window->maximumWidth()) {
        window->setMinimumWidth(grown.width());
        window->setMaximumWidth(grown.width());
        fixed = true;
    }
    if (window->minimumHeight() == window->maximumHeight()) {
        window->setMinimumHeight(grown.height());
        window->setMaximumHeight(grown.height());
        fixed = true;
    }
    if (fixed || window->testAttribute(Qt::WA_Resized))
        window->resize(grown);
    if (window->testAttribute(Qt::WA_Moved))
        window->move(window->pos() - QPoint(delta, delta));
}

} // namespace

void VloShadowFrame::prepare(QWidget* window, QLayout* room)
{
    if (!window || !window->isWindow() || window->isVisible())
        return;
    const bool composited = VloCompositing::isActive();

    // The visual of a native window (with or without alpha) is chosen when it is made.
    if (window->testAttribute(Qt::WA_TranslucentBackground) != composited) {
        if (window->testAttribute(Qt::WA_WState_Created))
            NativeWindow::release(window);
        window->setAttribute(Qt::WA_TranslucentBackground, composited);
        // Qt turned the system background off with translucency; an opaque window wants it back.
        if (!composited)
            window->setAttribute(Qt::WA_NoSystemBackground, false);
    }

    const int current = room ? room->contentsMargins().left() : window->contentsMargins().left();
    QVariant built = window->property(kBuiltBand);
    if (!built.isValid()) {
        built = current;
        window->setProperty(kBuiltBand, built);
    }
    const int target = composited ? built.toInt() : 0;
    if (target != current) {
        setMargins(window, room, target);
        adjustGeometry(window, target - current);
    }
    window->setProperty(kComposited, composited);

    if (composited) {
        window->removeEventFilter(Shaper::instance());
        window->clearMask();
    } else {
        window->installEventFilter(Shaper::instance());
    }
}

int VloShadowFrame::band(const QWidget* widget)
{
    const QVariant composited = widget ? widget->property(kComposited) : QVariant();
    return composited.isValid() && !composited.toBool() ? 0 : kBand;
}

void VloShadowFrame::paintBand(QWidget* window)
{
    if (band(window) > 0)
        StretchWidget::drawShadow(window, 0);
}

QRegion VloShadowFrame::paintedRegion(QWidget* window)
{
    if (!window || window->size().isEmpty())
        return QRegion();
    // Drawn without the window background that Qt fills in for an opaque window.
    QImage image(window->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    window->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Every pixel it touches counts: half-transparent pieces (the side bars' dark buttons) are
    // shown over the window's background rather than cut away.
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(line[x]) > 0)
                line[x] = 0xff000000;
    }
    return QRegion(QBitmap::fromImage(image.createAlphaMask()));
}
