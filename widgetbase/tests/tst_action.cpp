/*
 * Checks that Action() hands out one shared QAction per type, and that a later call with the same
 * type returns that object with only the given text or icon changed. The actions are children of
 * the application object, so they outlive the test functions, and their texts, icons, connections
 * and enabled flag carry over from one test to the next. A test that connects to an action or
 * disables it therefore undoes that before it ends.
 */
#include "Action.h"

#include <QAction>
#include <QMenu>
#include <QtTest>

class TestAction : public QObject
{
    Q_OBJECT
private slots:
    void oneActionPerType_data();
    void oneActionPerType();
    void textAndIconAreLastWriterWins();
    void triggerReachesEveryReceiver();
    void disablingShowsInEveryMenu();
};

void TestAction::oneActionPerType_data()
{
    QTest::addColumn<int>("type");
    for (int type : {ACTION_SAVE_AS_PIC, ACTION_SYSTEM_SET, ACTION_EXIT, ACTION_DELETE_IMAGE,
                     ACTION_ROTATE_IMAGE, ACTION_EXPORT_TEACH, ACTION_OPEN_TEACH})
        QTest::addRow("type %d", type) << type;
}

void TestAction::oneActionPerType()
{
    QFETCH(int, type);
    QAction* first = Action(ActionType_e(type));
    QVERIFY(first);
    QCOMPARE(first->parent(), QCoreApplication::instance());
    QCOMPARE(Action(ActionType_e(type)), first);
    QCOMPARE(Action(ActionType_e(type), QStringLiteral("text %1").arg(type)), first);
    QCOMPARE(first->text(), QStringLiteral("text %1").arg(type));

    // Every other type has an action of its own.
    for (int other : {0, 2, 3, 4, 5, 6, 7}) {
        // The row's own number is skipped, as asking for it would return `first` itself.
        if (other != type)
            QVERIFY(Action(ActionType_e(other)) != first);
    }
}

void TestAction::textAndIconAreLastWriterWins()
{
    QPixmap red(16, 16);
    red.fill(Qt::red);
    QAction* action = Action(ACTION_EXPORT_TEACH, QIcon(red), "exporteach");
    QCOMPARE(action->text(), QString("exporteach"));
    QVERIFY(!action->icon().isNull());

    QCOMPARE(Action(ACTION_EXPORT_TEACH, "second"), action);
    QCOMPARE(action->text(), QString("second"));
    QVERIFY(!action->icon().isNull()); // the text-only form leaves the icon alone
}

void TestAction::triggerReachesEveryReceiver()
{
    // A performer connects before any menu exists; a menu built later shows the same action.
    int performer = 0;
    int otherReceiver = 0;
    QMetaObject::Connection a = connect(Action(ACTION_SYSTEM_SET), &QAction::triggered, [&] { ++performer; });
    QMetaObject::Connection b =
        connect(Action(ACTION_SYSTEM_SET), &QAction::triggered, [&] { ++otherReceiver; });

    QMenu menu;
    menu.addAction(Action(ACTION_SYSTEM_SET, "system set"));
    menu.actions().first()->trigger();
    QCOMPARE(performer, 1);
    QCOMPARE(otherReceiver, 1);
    // The lambdas hold references to this function's locals while the shared action lives on, so
    // both connections go before the function returns.
    disconnect(a);
    disconnect(b);
}

void TestAction::disablingShowsInEveryMenu()
{
    QMenu first;
    QMenu second;
    first.addAction(Action(ACTION_EXPORT_TEACH));
    second.addAction(Action(ACTION_EXPORT_TEACH));
    Action(ACTION_EXPORT_TEACH)->setEnabled(false);
    QVERIFY(!first.actions().first()->isEnabled());
    QVERIFY(!second.actions().first()->isEnabled());
    // Puts the shared action back for other users, and shows that enabling reaches the menu as
    // well.
    Action(ACTION_EXPORT_TEACH)->setEnabled(true);
    QVERIFY(first.actions().first()->isEnabled());
}

QTEST_MAIN(TestAction)
#include "tst_action.moc"
