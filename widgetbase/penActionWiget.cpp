/*
 * Builds the pen panel: a column of three width buttons beside a grid of nine colour buttons, each
 * button's loop index being the enum value its signal carries. The indices passed in only choose
 * which buttons start checked; the panel keeps no copy of them, and setting the checks emits
 * neither signal.
 */
#include "penActionWiget.h"

#include "VloUtility.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The object name and grid cell of one colour's button. Table order is not grid order: index 3
// sits at row 1, column 1, and index 4 to its left at column 0.
struct ColourButton
{
    const char* name;
    int row;
    int column;
};

// By colour index.
const ColourButton kColours[9] = {
    {"pRedBtn", 0, 0},   {"pOrangeBtn", 0, 1},    {"pGreenBtn", 0, 2},
    {"pPickBtn", 1, 1},  {"pLightBlueBtn", 1, 0}, {"pPurpleBtn", 1, 2},
    {"pBlackBtn", 2, 0}, {"pGrayBtn", 2, 1},      {"pWhiteBtn", 2, 2},
};

} // namespace

penActionWiget::penActionWiget(const int& widthIndex, const int& colourIndex, QWidget* parent)
    : QssWidget(parent)
{
    setStyleSheet(ReadAllText(":/qss/penaction.qss"));

    auto* title = new QLabel(tr("drawpen"));
    title->setContentsMargins(20, 0, 0, 0);

    auto* widths = new QVBoxLayout;
    widths->setContentsMargins(20, 10, 0, 0);
    widths->setSpacing(0);
    // An index of 3 or -1, for example, falls back to 0.
    const int checkedWidth = widthIndex >= 0 && widthIndex <= 2 ? widthIndex : 0;
    for (int i = 0; i < 3; ++i) {
        auto* button = new QPushButton;
        button->setObjectName(QString("penWidth%1").arg(i + 1));
        button->setCheckable(true);
        button->setAutoExclusive(true);
        button->setChecked(i == checkedWidth);
        widths->addWidget(button);
        connect(button, &QPushButton::clicked, this, [this, i] { emit sigPenWidthClicked(ePenWidth(i)); });
    }

    auto* grid = new QGridLayout;
    grid->setContentsMargins(10, 10, 10, 0);
    grid->setSpacing(5);
    // Width and colour buttons end up with the same parent, where auto-exclusive buttons would all
    // exclude one another. Buttons in a group exclude only within it, so choosing a colour leaves
    // the checked width alone.
    auto* group = new QButtonGroup(this);
    const int checkedColour = colourIndex >= 0 && colourIndex <= 8 ? colourIndex : PEN_COLOR_BLACK;
    for (int i = 0; i < 9; ++i) {
        auto* button = new QPushButton;
        button->setObjectName(kColours[i].name);
        button->setCheckable(true);
        button->setAutoExclusive(true);
        group->addButton(button, i);
        grid->addWidget(button, kColours[i].row, kColours[i].column);
        button->setChecked(i == checkedColour);
        connect(button, &QPushButton::clicked, this, [this, i] { emit sigPenColorClicked(ePenColor(i)); });
    }

    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addLayout(widths);
    row->addLayout(grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(title);
    layout->addLayout(row);
    layout->addStretch();
}

penActionWiget::~penActionWiget() = default;
