#pragma once

#include <QString>

class QWidget;
class QssWidget;
class TitleBar;

// The common frame of the lesson tool dialogs: a 40-pixel caption with a left title and a close
// button, and one background widget named "bkWidget", filling the dialog edge to edge, that
// holds the content under the dialog's style sheet.
class VloToolDialogFrame
{
public:
    // Returns the caption bar "titleBar", owned by the dialog.
    static TitleBar* addCaption(QWidget& dialog, const QString& title);
    // Returns the background widget, owned by the dialog.
    static QssWidget* install(QWidget* dialog, const QString& styleSheetPath);
};
