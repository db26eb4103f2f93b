// Mouse events go through the window system, as a user's would (grabs included).
#define QTEST_QPA_MOUSE_HANDLING

#include "StretchWidget.h"
#include "VloCustomenu.h"
#include "VloDragButton.h"
#include "VloUtility.h"

#include <QMouseEvent>
#include <QWidgetAction>
#include <QtTest>

// The drag handle that lets its parent move the window, and the shadowed pop-up menu.
class TestDragButtonMenu : public QObject
{
    Q_OBJECT
private slots:
    // Slots run in the order declared here, and firstMenuClearsTheDropShadowOnce() needs to come
    // before any other slot that creates a menu, because its first check expects that no menu
    // window has existed in this process.
    void initTestCase();
    void firstMenuClearsTheDropShadowOnce();
    void dragButtonMovesTheWindow();
    void menuConstruction();
    void menuPaintsTheBand_data();
    void menuPaintsTheBand();
};

// A floating window that follows left-button drags, as the program's floating windows do.
class DragHost : public QWidget
{
public:
    // Without a frame, pos() is also the top left of the client area, so the (100, 100) given to
    // setGeometry() is the point from which the move is measured.
    DragHost() : QWidget(nullptr, Qt::FramelessWindowHint) {}
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        ++presses;
        m_last = e->globalPos();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (e->buttons() & Qt::LeftButton) {
            // The step is the distance since the last event, in global coordinates because local
            // ones shift with the window. From (160, 150) to (200, 175) it is (40, 25), which
            // takes the window from (100, 100) to (140, 125).
            move(pos() + e->globalPos() - m_last);
            // Without this update the next move would add the distance already covered once more.
            m_last = e->globalPos();
        }
    }

private:
    QPoint m_last;
};

void TestDragButtonMenu::initTestCase()
{
    // The program's application style sheet keeps the menus' margins transparent.
    qApp->setStyleSheet(ReadAllText(":/qss/utility.qss"));
}

void TestDragButtonMenu::firstMenuClearsTheDropShadowOnce()
{
    QVERIFY(!VloCustomenu::dropShadowCleared());
    VloCustomenu plain;
    QVERIFY(!VloCustomenu::dropShadowCleared()); // no native window yet
    // winId() forces the native window into being without showing the menu.
    plain.winId();
    QVERIFY(VloCustomenu::dropShadowCleared());
    VloCustomenu second;
    second.winId();
    QVERIFY(VloCustomenu::dropShadowCleared());
}

void TestDragButtonMenu::dragButtonMovesTheWindow()
{
    DragHost host;
    host.setGeometry(100, 100, 200, 120);
    auto* handle = new VloDragButton(&host);
    handle->setObjectName("m_pWindowDragBtn");
    handle->setGeometry(50, 40, 80, 30);
    QSignalSpy clicked(handle, &QPushButton::clicked);
    QSignalSpy pressed(handle, &QPushButton::pressed);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    const QPoint grip(60, 50); // in host coordinates, on the button
    const QPoint target = host.mapToGlobal(grip) + QPoint(40, 25);
    QTest::mousePress(&host, Qt::LeftButton, Qt::NoModifier, grip);
    // Local coordinates are worked out before the event is sent: with the window still at (100,
    // 100), target (200, 175) is local (100, 75).
    QTest::mouseMove(&host, host.mapFromGlobal(target));
    // The window has moved by now, so mapFromGlobal() gives (60, 50) again, the point that was
    // gripped.
    QTest::mouseRelease(&host, Qt::LeftButton, Qt::NoModifier, host.mapFromGlobal(target));

    QCOMPARE(host.pos(), QPoint(140, 125));
    // The host sees the press exactly once although it landed on the button, and the button itself
    // reports neither a press nor a click.
    QCOMPARE(host.presses, 1);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(pressed.count(), 0);
    QVERIFY(!handle->isDown());
}

void TestDragButtonMenu::menuConstruction()
{
    VloCustomenu menu;
    QCOMPARE(menu.windowFlags(), Qt::Popup | Qt::FramelessWindowHint);
    QVERIFY(menu.testAttribute(Qt::WA_TranslucentBackground));
    QVERIFY(menu.hasMouseTracking());
    QCOMPARE(menu.objectName(), QString("VloCustomenu"));
    QCOMPARE(menu.contentsMargins(), QMargins(10, 10, 10, 10));
    QCOMPARE(VloCustomenu::staticMetaObject.className(), "VloCustomenu");
}

void TestDragButtonMenu::menuPaintsTheBand_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<bool>("widgetAction");
    QTest::newRow("empty") << 0 << false;
    QTest::newRow("three actions") << 3 << false;
    QTest::newRow("a widget action") << 0 << true;
}

void TestDragButtonMenu::menuPaintsTheBand()
{
    QFETCH(int, actions);
    QFETCH(bool, widgetAction);
    VloCustomenu menu;
    for (int i = 0; i < actions; ++i)
        menu.addAction(QString("entry %1").arg(i));
    if (widgetAction) {
        auto* action = new QWidgetAction(&menu);
        auto* panel = new QWidget;
        panel->setFixedSize(100, 60);
        action->setDefaultWidget(panel);
        menu.addAction(action);
    }
    // A fixed size keeps the sampled pixels independent of the entries. Row 60 and column 75 are
    // the middle lines, far from the corners, and 149 is the last column.
    menu.setFixedSize(150, 120);
    // Expected alpha by distance from the outer edge: the first four pixels are fully transparent,
    // and the tenth, next to the content, has 48.
    const int ramp[10] = {0, 0, 0, 0, 2, 7, 14, 23, 34, 48};
    // The second pass checks that painting again gives the same alpha values.
    for (int repaint = 0; repaint < 2; ++repaint) {
        const QImage image = menu.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int d = 0; d < 10; ++d) {
            QCOMPARE(qAlpha(image.pixel(d, 60)), ramp[d]);
            QCOMPARE(qAlpha(image.pixel(75, d)), ramp[d]);
            QCOMPARE(qAlpha(image.pixel(149 - d, 60)), ramp[d]);
        }
    }
}

QTEST_MAIN(TestDragButtonMenu)
#include "tst_dragbutton_menu.moc"
