/*
 * Builds five buttons in one centred row and forwards their clicks as signals. The first three
 * exclude each other, while clear and close hold no checked state. Which tool is checked is kept
 * in the buttons alone.
 */
#include "ViewToolBar.h"

#include "ToolBarButton.h"
#include "VloCanvasResources.h"
#include "VloUtility.h"

#include <QHBoxLayout>

namespace {

// Auto-exclusive buttons exclude each other only among siblings, so all of them need the bar as
// their parent.
ToolBarButton* makeButton(QWidget* bar, const char* name, bool exclusive)
{
    auto* button = new ToolBarButton(QString(), bar);
    button->setObjectName(QLatin1String(name));
    button->setCheckable(exclusive);
    button->setAutoExclusive(exclusive);
    return button;
}

} // namespace

ViewToolBar::ViewToolBar(QWidget* parent) : QWidget(parent)
{
    VloCanvasResources::init();
    // Without this a plain QWidget subclass does not paint a background set by a style sheet.
    setAttribute(Qt::WA_StyledBackground);
    m_pHand = makeButton(this, "pushButtonHand", true);
    m_pPen = makeButton(this, "pushButtonPen", true);
    m_pErase = makeButton(this, "pushButtonErase", true);
    m_pClear = makeButton(this, "pushButtonClear", false);
    m_pClose = makeButton(this, "pushButtonClose", false);
    m_pHand->setChecked(true);

    connect(m_pHand, &QPushButton::clicked, this, &ViewToolBar::sigClickedHand);
    connect(m_pPen, &QPushButton::clicked, this, &ViewToolBar::sigClickedPen);
    connect(m_pErase, &QPushButton::clicked, this, &ViewToolBar::sigClickedErase);
    connect(m_pClear, &QPushButton::clicked, this, &ViewToolBar::sigClickedClear);
    // Slots run in the order of connection, so the hand is already checked when sigClickedClose
    // goes out. setChecked does not emit clicked, so sigClickedHand stays silent here.
    connect(m_pClose, &QPushButton::clicked, this, [this] { m_pHand->setChecked(true); });
    connect(m_pClose, &QPushButton::clicked, this, &ViewToolBar::sigClickedClose);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(30);
    layout->addStretch();
    for (ToolBarButton* button : {m_pHand, m_pPen, m_pErase, m_pClear, m_pClose})
        layout->addWidget(button);
    layout->addStretch();
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/viewtoolbar.qss")));
}

ViewToolBar::~ViewToolBar() = default;
