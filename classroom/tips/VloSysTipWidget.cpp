#include "VloSysTipWidget.h"

#include "VloInputWatcher.h"
#include "VloShadowFrame.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace {

QList<VloSysTipWidget*>& tipList()
{
    static QList<VloSysTipWidget*> tips;
    return tips;
}

// Both live as long as the application object, whichever tip made them.
QPointer<QTimer>& removalTimer()
{
    static QPointer<QTimer> timer;
    return timer;
}

QPointer<VloInputWatcher>& inputWatcher()
{
    static QPointer<VloInputWatcher> watcher;
    return watcher;
}

VloSysTipWidget* firstPersistentTip()
{
    for (VloSysTipWidget* tip : tipList()) {
        if (tip->isPersistent())
            return tip;
    }
    return nullptr;
}

} // namespace

VloSysTipWidget::VloSysTipWidget(const QString& text, int kind, QWidget* parent)
    : QLabel(parent, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus),
      m_kind(kind)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAlignment(Qt::AlignCenter);
    const QString style = styleSheetFor(kind);
    if (!style.isEmpty())
        setStyleSheet(style);
    setContentsMargins(0, 0, 0, 0);
    setTextFormat(Qt::PlainText);
    setText(text);
    fitToText();
    hide();

    if (!removalTimer()) {
        removalTimer() = new QTimer(QCoreApplication::instance());
        removalTimer()->setSingleShot(true);
        removalTimer()->setInterval(kRemoveDelayMs);
    }
    connect(removalTimer(), &QTimer::timeout, this, &VloSysTipWidget::removeIfDue);
    // The tip is a window of its own, which Qt leaves on screen when the parent's window hides.
    if (parent)
        parent->installEventFilter(this);
}

VloSysTipWidget::~VloSysTipWidget()
{
    tipList().removeAll(this);
}

VloSysTipWidget* VloSysTipWidget::showTip(const QString& text, int kind, QWidget* parent, bool persistent)
{
    auto* tip = new VloSysTipWidget(text, kind, parent);
    tip->m_persistent = persistent;
    tipList().append(tip);
    layoutTips();
    watchInput();
    return tip;
}

void VloSysTipWidget::updateConvertProgress(int page, int count)
{
    VloSysTipWidget* tip = firstPersistentTip();
    if (!tip)
        return;
    tip->setTipText(tr("Is being converted, current page ") + QString::number(page) + tr(", total pages ") +
                    QString::number(count));
}

void VloSysTipWidget::finishConvertTip(const QString& text, int kind)
{
    VloSysTipWidget* tip = firstPersistentTip();
    if (!tip)
        return;
    tip->setTipText(text);
    if (kind != tip->m_kind) {
        tip->m_kind = kind;
        tip->setStyleSheet(styleSheetFor(kind == 0 ? 0 : 1));
    }
    tip->m_persistent = false;
    removalTimer()->start();
}

QList<VloSysTipWidget*> VloSysTipWidget::shownTips()
{
    return tipList();
}

QString VloSysTipWidget::styleSheetFor(int kind)
{
    switch (kind) {
    case 0:
        return QStringLiteral("background:rgba(0,0,0,0.6);color:white;font-size:14px;border-radius:30px;");
    case 1:
        return QStringLiteral("background:rgba(0,0,0,0.6);color:red;font-size:14px;border-radius:30px;");
    default:
        return QString();
    }
}

void VloSysTipWidget::paintEvent(QPaintEvent* event)
{
    // A translucent window gets no background from Qt, the style sheet's included: the rounded
    // background is drawn here. An opaque one has it drawn by Qt already.
    if (testAttribute(Qt::WA_NoSystemBackground)) {
        QStyleOption option;
        option.initFrom(this);
        QPainter painter(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    }
    QLabel::paintEvent(event);
}

bool VloSysTipWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Hide)
            hide();
        else if (event->type() == QEvent::Show)
            layoutTips();
    }
    return QLabel::eventFilter(watched, event);
}

void VloSysTipWidget::layoutTips()
{
    int stacked = 0; // height taken by the tips below the current one
    for (VloSysTipWidget* tip : tipList()) {
        const QRect area = tipArea(tip->parentWidget());
        const int x = area.left() + qMax(0, (area.width() - tip->width()) / 2);
        const int y = area.top() + area.height() - kBottomDistance - stacked;
        tip->move(x, y);
        stacked += tip->height() + kSpacing;
        // Tips show with their parent: they wait while the board is hidden.
        const QWidget* parent = tip->parentWidget();
        if (tip->isHidden() && (!parent || parent->isVisible())) {
            // Translucent or shaped, as the screen's compositing is now.
            VloShadowFrame::prepare(tip);
            tip->show();
            tip->raise();
        }
    }
}

QRect VloSysTipWidget::tipArea(const QWidget* parent)
{
    if (parent)
        return QRect(parent->mapToGlobal(QPoint(0, 0)), parent->size());
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void VloSysTipWidget::watchInput()
{
    if (!inputWatcher()) {
        inputWatcher() = new VloInputWatcher(QCoreApplication::instance());
        connect(inputWatcher(), &VloInputWatcher::sigInput, removalTimer(), qOverload<>(&QTimer::start));
    }
    inputWatcher()->arm();
}

void VloSysTipWidget::setTipText(const QString& text)
{
    const QRect before = geometry();
    setText(text);
    fitToText();
    const QRect area = tipArea(parentWidget());
    move(area.left() + qMax(0, (area.width() - width()) / 2), y());
    if (!isVisible())
        return;
    // A resized window keeps its old pixels at its top left until it is painted again, and the
    // move carries them along: the old text would show cut and shifted in the new pill, on
    // screen without a compositing manager and in the window's picture with one. Painting now
    // sends the new content right behind the new geometry.
    repaint();
    // Without a compositing manager the screen keeps what a shrinking pill leaves uncovered
    // (the ends of the old text) until the window beneath paints itself on its next turn; the
    // lesson window paints that strip now.
    if (QWidget* beneath = parentWidget())
        beneath->repaint(QRect(beneath->mapFromGlobal(before.topLeft()), before.size()));
}

void VloSysTipWidget::fitToText()
{
    ensurePolished();
    setFixedSize(fontMetrics().horizontalAdvance(text()) + kTextPadding, kHeight);
}

void VloSysTipWidget::removeIfDue()
{
    if (m_persistent || !tipList().removeAll(this))
        return;
    hide();
    deleteLater();
    layoutTips();
}
