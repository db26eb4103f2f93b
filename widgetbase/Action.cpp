#include "Action.h"

#include <QAction>
#include <QCoreApplication>
#include <QHash>
#include <QPointer>

QAction* Action(ActionType_e type)
{
    // QPointer: an action deleted with an earlier application object is made anew instead of
    // being handed out dangling.
    static QHash<int, QPointer<QAction>> actions;
    QPointer<QAction>& action = actions[type];
    if (!action)
        action = new QAction(QCoreApplication::instance());
    return action;
}

QAction* Action(ActionType_e type, const QString& text)
{
    QAction* action = Action(type);
    action->setText(text);
    return action;
}

QAction* Action(ActionType_e type, const QIcon& icon, const QString& text)
{
    QAction* action = Action(type);
    action->setText(text);
    action->setIcon(icon);
    return action;
}
