#pragma once

#include <QString>

#include <initializer_list>

class QHBoxLayout;
class QLayout;
class QWidget;
class QssWidget;
class TitleBar;

// The common frame of the lesson tool dialogs: a 40-pixel caption with a left title and a close
// button, and one background widget named "bkWidget", filling the dialog edge to edge, that
// holds the content under the dialog's style sheet.
class VloToolDialogFrame
{
public:
    // In a row's list of items: a stretch.
    static constexpr QWidget* kStretch = nullptr;

    // Returns the caption bar "titleBar", owned by the dialog.
    static TitleBar* addCaption(QWidget& dialog, const QString& title);
    // Returns the background widget, owned by the dialog.
    static QssWidget* install(QWidget* dialog, const QString& styleSheetPath);
    // Puts the caption above the content in the background, edge to edge.
    static void stack(QssWidget* background, TitleBar* caption, QLayout* content);
    // A row without margins: the widgets and stretches in their order, `spacing` apart.
    static QHBoxLayout* row(int spacing, std::initializer_list<QWidget*> items);
};
