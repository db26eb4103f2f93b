#pragma once

#include <QString>

class QWidget;
class QssWidget;

// The common frame of the lesson tool dialogs: the dialog takes its style sheet and is filled,
// edge to edge, by one background widget named "bkWidget" that holds the dialog's content.
class VloToolDialogFrame
{
public:
    // Returns the background widget, owned by the dialog.
    static QssWidget* install(QWidget* dialog, const QString& styleSheetPath);
};
