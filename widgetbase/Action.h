#pragma once

#include "VloWidgetBaseGlobal.h"

#include <QIcon>
#include <QString>

class QAction;

// The menu actions shared by every library of the process. The library that shows an entry
// adds Action(type) to its menu, the program that performs it connects to its triggered signal;
// both meet on the same QAction without knowing each other.
enum ActionType_e
{
    ACTION_SAVE_AS_PIC = 0,
    ACTION_SYSTEM_SET = 2,
    ACTION_EXIT = 3,
    ACTION_DELETE_IMAGE = 4,
    ACTION_ROTATE_IMAGE = 5,
    ACTION_EXPORT_TEACH = 6,
    ACTION_OPEN_TEACH = 7,
};

// The one action of this type for the life of the application object, made on first request
// with the application as its parent. Text and icon are last-writer-wins: every menu that shows
// the action sets them when it builds itself. GUI thread only.
VLO_WIDGETBASE_EXPORT QAction* Action(ActionType_e type);
VLO_WIDGETBASE_EXPORT QAction* Action(ActionType_e type, const QString& text);
VLO_WIDGETBASE_EXPORT QAction* Action(ActionType_e type, const QIcon& icon, const QString& text);
