/*
 * Lays out the title and close button, passes the button's click on as a signal, and moves the
 * window it was given while the left button drags the bar. A press stores the cursor's offset,
 * moves apply it and a release ends the drag.
 */
#include "TitleBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

TitleBar::TitleBar(QWidget* window) : QssWidget(window), m_window(window)
{
    setObjectName(QStringLiteral("TitleBar"));
    m_leftTitle = new QLabel(this);
    m_leftTitle->setObjectName(QStringLiteral("m_leftTitle"));
    // Plain text keeps a title that contains markup from being rendered as rich text.
    m_leftTitle->setTextFormat(Qt::PlainText);
    m_closeBtn = new QPushButton(this);
    m_closeBtn->setObjectName(QStringLiteral("m_closeBtn"));
    m_closeBtn->setFocusPolicy(Qt::NoFocus);
    m_closeBtn->setToolTip(tr("Close"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 8, 0);
    layout->setSpacing(0);
    layout->addWidget(m_leftTitle);
    layout->addStretch();
    layout->addWidget(m_closeBtn);
    connect(m_closeBtn, &QPushButton::clicked, this, &TitleBar::sigClickedCloseBtn);
}

void TitleBar::setLeftTitle(const QString& title)
{
    m_leftTitle->setText(title);
}

void TitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragging = true;
        // Pressing at (500, 120) with the window at (400, 100) stores (100, 20); a move to (530,
        // 150) then puts the window at (430, 130).
        m_pressOffset = event->globalPos() - m_window->frameGeometry().topLeft();
    }
    QssWidget::mousePressEvent(event);
}

void TitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging && (event->buttons() & Qt::LeftButton))
        m_window->move(event->globalPos() - m_pressOffset);
    QssWidget::mouseMoveEvent(event);
}

void TitleBar::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QssWidget::mouseReleaseEvent(event);
}

void TitleBar::resizeEvent(QResizeEvent* event)
{
    QssWidget::resizeEvent(event);
    emit sigResizeEvent();
}
