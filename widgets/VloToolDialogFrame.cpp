/*
 * Gives the tool dialogs a common frame: a styled background filling the dialog, with a caption
 * above the content. A dialog makes its caption with addCaption(), gets the background from
 * install(), and joins both to its content with stack().
 */
#include "VloToolDialogFrame.h"

#include "QssWidget.h"
#include "TitleBar.h"
#include "VloUtility.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

QssWidget* VloToolDialogFrame::install(QWidget* dialog, const QString& styleSheetPath)
{
    dialog->setStyleSheet(ReadAllText(styleSheetPath));

    auto* background = new QssWidget;
    background->setObjectName(QStringLiteral("bkWidget"));
    // The dialog must not have a layout yet, as Qt refuses a second one; adding the background
    // makes it the dialog's child.
    auto* outer = new QVBoxLayout(dialog);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(background);
    return background;
}

TitleBar* VloToolDialogFrame::addCaption(QWidget& dialog, const QString& title)
{
    auto* caption = new TitleBar(
        dialog, TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_CLOSE), 0);
    caption->setObjectName(QStringLiteral("titleBar"));
    caption->setLeftTitle(title);
    caption->setFixedHeight(40);
    return caption;
}

void VloToolDialogFrame::stack(QssWidget* background, TitleBar* caption, QLayout* content)
{
    auto* inner = new QVBoxLayout(background);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(0);
    inner->addWidget(caption);
    inner->addLayout(content);
}

QHBoxLayout* VloToolDialogFrame::row(int spacing, std::initializer_list<QWidget*> items)
{
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* item : items) {
        // The marker is only compared as a pointer, never used as a widget; stretches at both ends
        // centre the items between them.
        if (item == kStretch)
            layout->addStretch();
        else
            layout->addWidget(item);
    }
    return layout;
}
