/*
 * Lays out a centred row of five buttons and forwards each click straight to a signal of the bar,
 * keeping no state beyond what the checkable buttons hold themselves. The buttons get object names
 * but no text or icon here, so a style sheet can select each one by name.
 */
#include "CanvasToolBar.h"

#include "VloCanvasResources.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {

QPushButton* makeButton(QWidget* bar, const char* name, bool checkable)
{
    auto* button = new QPushButton(bar);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(checkable);
    return button;
}

} // namespace

CanvasToolBar::CanvasToolBar(QWidget* parent) : QWidget(parent)
{
    VloCanvasResources::init();
    // A QWidget subclass without its own paintEvent draws no style sheet background unless this
    // attribute is set.
    setAttribute(Qt::WA_StyledBackground);
    m_pClear = makeButton(this, "pushButtonClear", false);
    m_pInsert = makeButton(this, "pushButtonInsert", false);
    m_pFullScreen = makeButton(this, "pushButtonFullScreen", true);
    m_pPen = makeButton(this, "pushButtonPen", true);
    m_pClose = makeButton(this, "pushButtonClose", false);

    connect(m_pClear, &QPushButton::clicked, this, &CanvasToolBar::sigClickedClear);
    connect(m_pInsert, &QPushButton::clicked, this, &CanvasToolBar::sigClickedInsert);
    // clicked carries the state after the click, so this signal and the pen's report the new
    // checked value; the other three drop it.
    connect(m_pFullScreen, &QPushButton::clicked, this, &CanvasToolBar::sigClickedFullScreen);
    connect(m_pPen, &QPushButton::clicked, this, &CanvasToolBar::sigClickedPen);
    connect(m_pClose, &QPushButton::clicked, this, &CanvasToolBar::sigClickedClose);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(30);
    layout->addStretch();
    // This list sets the order on screen, which differs from the creation order above.
    for (QPushButton* button : {m_pFullScreen, m_pClear, m_pInsert, m_pPen, m_pClose})
        layout->addWidget(button);
    layout->addStretch();
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/canvastoolbar.qss")));
}

CanvasToolBar::~CanvasToolBar() = default;
