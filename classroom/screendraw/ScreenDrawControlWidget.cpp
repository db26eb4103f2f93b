/*
 * Builds a frameless bar of tool buttons, passes their clicks on as signals and lets the user drag
 * it by a handle. Apart from the checked button it keeps no record of the tool in use; acting on a
 * choice is left to whoever receives the signals. A drag runs from press through move to release,
 * with m_dragging and m_pressOffset carrying its state. Positions are worked out in global
 * coordinates and mapped to the parent only for the final move.
 */
#include "ScreenDrawControlWidget.h"

#include "ScreenDrawResources.h"
#include "VloDragButton.h"
#include "VloUtility.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>

namespace {

// How close the dragged bar may come to the left and top edges of the screen.
constexpr int kEdgeMargin = 10;

// The object name is what a style sheet can select by. Checkable buttons are also auto-exclusive
// among siblings, so they need the same parent for one to release the other.
QPushButton* toolButton(const char* objectName, bool checkable, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setCheckable(checkable);
    button->setAutoExclusive(checkable);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::ArrowCursor);
    return button;
}

} // namespace

ScreenDrawControlWidget::ScreenDrawControlWidget(QWidget* parent)
    : QssWidget(parent, Qt::FramelessWindowHint | Qt::WindowMinMaxButtonsHint)
{
    // Has to come before initStyle(), which reads the style sheet from these resources.
    ensureScreenDrawResources();
    initUi();
    initStyle();
    initConnect();
    // setChecked() does not emit clicked, so no sigClickedCursor is sent for this initial state.
    m_pCursorBtn->setChecked(true);
    setCursor(Qt::ArrowCursor);
}

ScreenDrawControlWidget::~ScreenDrawControlWidget() = default;

void ScreenDrawControlWidget::initUi()
{
    setObjectName(QStringLiteral("ScreenDrawControlWidget"));
    m_pCursorBtn = toolButton("m_pCursorBtn", true, this);
    m_pDrawPenBtn = toolButton("m_pDrawPenBtn", true, this);
    m_pEraserBtn = toolButton("m_pEraserBtn", true, this);
    m_pMaxBtn = toolButton("m_pMaxBtn", false, this);
    m_pWindowDragBtn = new VloDragButton(this);
    m_pWindowDragBtn->setObjectName(QStringLiteral("m_pWindowDragBtn"));
    m_pWindowDragBtn->setFocusPolicy(Qt::NoFocus);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_pCursorBtn);
    layout->addStretch();
    layout->addWidget(m_pDrawPenBtn);
    layout->addStretch();
    layout->addWidget(m_pEraserBtn);
    layout->addStretch();
    layout->addWidget(m_pMaxBtn);
    layout->addStretch();
    layout->addWidget(m_pWindowDragBtn);
}

void ScreenDrawControlWidget::initStyle()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/screendrawcontrolwidget.qss")));
    // Applies the style sheet at once; otherwise adjustSize() could measure the buttons before
    // their styled sizes hold.
    ensurePolished();
    adjustSize();
}

void ScreenDrawControlWidget::initConnect()
{
    // clicked also comes when the already checked button is pressed again, so receivers must cope
    // with repeats.
    connect(m_pCursorBtn, &QPushButton::clicked, this, &ScreenDrawControlWidget::sigClickedCursor);
    connect(m_pDrawPenBtn, &QPushButton::clicked, this, &ScreenDrawControlWidget::sigClickedDrawPen);
    connect(m_pEraserBtn, &QPushButton::clicked, this, &ScreenDrawControlWidget::sigClickedEraser);
    connect(m_pMaxBtn, &QPushButton::clicked, this, &ScreenDrawControlWidget::sigClickedMax);
}

QPoint ScreenDrawControlWidget::globalTopLeft() const
{
    return mapToGlobal(QPoint(0, 0));
}

void ScreenDrawControlWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const QPoint inside = event->globalPos() - globalTopLeft();
        // The handle's geometry is relative to the bar, hence the conversion above.
        if (m_pWindowDragBtn->geometry().contains(inside)) {
            m_pressOffset = event->pos();
            m_dragging = true;
        }
    }
    // Accepted for every button, so a press on the bar does not travel on to the parent.
    event->accept();
}

void ScreenDrawControlWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragging) {
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QPoint current = globalTopLeft();
    // Keeps the grabbed point under the pointer: pressed at offset (220, 15) and moved to (530,
    // 220), the bar goes to (310, 205).
    QPoint t = event->globalPos() - m_pressOffset;

    if (t.x() <= kEdgeMargin) {
        t.setX(kEdgeMargin);
    }
    // The bottom and right limits hold only once the bar is already past them, so a fast move
    // across the limit lands beyond it and the next move brings the bar back onto it.
    const int limitY = available.bottomRight().y() - height();
    if (t.y() >= limitY && current.y() >= limitY) {
        t.setY(limitY);
    }
    // Comes after the bottom limit and so wins if the two conflict.
    if (t.y() <= kEdgeMargin) {
        t.setY(kEdgeMargin);
    }
    const int limitX = available.bottomRight().x() - width();
    if (t.x() >= limitX && current.x() >= limitX) {
        t.setX(limitX);
    }
    // move() expects parent coordinates for a child but screen coordinates for a window.
    move(parentWidget() ? parentWidget()->mapFromGlobal(t) : t);
}

void ScreenDrawControlWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = false;
    }
}
