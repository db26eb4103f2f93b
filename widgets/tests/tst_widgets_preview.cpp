/*
 * Checks the preview window from outside: how it opens and hides, that pen and online data leave
 * its picture alone, and what its list paints and offers on a right click. Init builds a new
 * window for each test and cleanup deletes it. Painting is judged by comparing grabbed images
 * before and after an action.
 */
#include "VelloDeviceDefine.h"
#include "VloModalAnswer.h"
#include "VloPreviewListViewItem.h"
#include "VloPreviewWidget.h"
#include "VloWait.h"

#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// The helpers stand outside the private slots section, so QtTest does not run them as tests.
class TestPreviewWidget : public QObject
{
    Q_OBJECT

    VloPreviewWidget* m_window = nullptr;
    // Without a name, findChild returns the first button it finds, so this holds as long as the
    // exit button comes first in the window.
    QPushButton* exitButton() const { return m_window->findChild<QPushButton*>(); }
    QListWidget* list() const { return m_window->findChild<QListWidget*>(); }

    // The entries of the context menu that a right click at `pos` (list viewport) opens; an empty
    // list when no menu opens.
    QStringList menuAt(const QPoint& pos)
    {
        QStringList entries;
        // Must exist before the event is sent, as the menu blocks inside sendEvent. The texts are
        // copied first and the menu is then closed without choosing an entry.
        VloModalAnswer answer(VloModalAnswer::inspectThen(
            [&](QWidget* w) {
                for (QAction* a : w->actions())
                    entries << a->text();
            },
            VloModalAnswer::closeWindow()));
        const QPoint global = list()->viewport()->mapToGlobal(pos);
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, global);
        // The menu runs its own loop: once the event is handled, it has come and gone, or never
        // came.
        QApplication::sendEvent(list()->viewport(), &event);
        return entries;
    }

private slots:
    void init();
    void cleanup();

    void opensMaximisedOnTop();
    void exitButtonHides();
    void escapeHides();
    void penDataAndOnlineStatesChangeNothing();
    void itemsPaintThemselves();
    void contextMenuOffersDeleteOnItemsOnly();
    void chineseTexts();
};

void TestPreviewWidget::init()
{
    // No show call follows: the constructor itself has to put the window on screen, or the wait
    // below fails.
    m_window = new VloPreviewWidget;
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestPreviewWidget::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

void TestPreviewWidget::opensMaximisedOnTop()
{
    QVERIFY(m_window->isVisible());
    QVERIFY(m_window->windowState() & Qt::WindowMaximized);
    const Qt::WindowFlags flags = m_window->windowFlags();
    QVERIFY(flags & Qt::FramelessWindowHint);
    QVERIFY(flags & Qt::WindowStaysOnTopHint);
    QCOMPARE(exitButton()->text(), QStringLiteral("Press ESC or click here to exit the preview mode"));
    QCOMPARE(exitButton()->height(), 70);
    // The button spans the window's width under the list.
    QCOMPARE(exitButton()->width(), m_window->width());
    // QRect::bottom is top + height - 1, so a button that touches the window's lower edge ends at
    // height - 1.
    QCOMPARE(exitButton()->geometry().bottom(), m_window->height() - 1);
    QCOMPARE(list()->count(), 0);
}

void TestPreviewWidget::exitButtonHides()
{
    QTest::mouseClick(exitButton(), Qt::LeftButton);
    QVERIFY(!m_window->isVisible());
    // Shown again only by its owner.
    m_window->show();
    QVERIFY(m_window->isVisible());
}

void TestPreviewWidget::escapeHides()
{
    m_window->activateWindow();
    // Activation is up to the window system and may come late, so the key waits for it.
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window, Qt::Key_Escape);
    VLO_TRY_VERIFY(!m_window->isVisible());
}

void TestPreviewWidget::penDataAndOnlineStatesChangeNothing()
{
    const QImage before = m_window->grab().toImage();
    pen_info sample{};
    sample.x = 1000;
    sample.y = 2000;
    sample.state = 1;
    m_window->onMassData(3, sample);
    // Tries a first argument beyond the 60 states passed below, as well as 3, which is within
    // them.
    m_window->onMassData(75, sample);
    unsigned char online[60];
    memset(online, 1, sizeof(online));
    m_window->onOnlineStatus(online);
    m_window->updatePreivew();
    QCOMPARE(m_window->grab().toImage(), before);
}

void TestPreviewWidget::itemsPaintThemselves()
{
    const QImage empty = list()->viewport()->grab().toImage();
    auto* item = new VloPreviewListViewItem(QStringLiteral("page 1"));
    QCOMPARE(item->sizeHint(), QSize(270, 360));
    item->setText(QStringLiteral("visible only if the style drew it"));
    // The list takes ownership of the item, so deleting the window in cleanup frees it too.
    list()->addItem(item);
    // Makes the item current so that a selection highlight, if drawn, would change the picture as
    // text would.
    list()->setCurrentItem(item);
    // The shared style hands the item's painting to the item, which draws nothing yet: no text,
    // no selection.
    QCOMPARE(list()->viewport()->grab().toImage(), empty);
}

void TestPreviewWidget::contextMenuOffersDeleteOnItemsOnly()
{
    QCOMPARE(menuAt(QPoint(5, 5)), QStringList());
    auto* item = new VloPreviewListViewItem(QStringLiteral("page 1"));
    list()->addItem(item);
    QCOMPARE(menuAt(list()->visualItemRect(item).center()), QStringList{"Delete"});
    // With a single item in the list, a point 40 pixels past its corner lies on empty space, so no
    // menu may open.
    QCOMPARE(menuAt(list()->visualItemRect(item).bottomRight() + QPoint(40, 40)), QStringList());
}

void TestPreviewWidget::chineseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm")));
    QCoreApplication::installTranslator(&translator);
    VloPreviewWidget window;
    QCoreApplication::removeTranslator(&translator);
    QCOMPARE(window.findChild<QPushButton*>()->text(), QStringLiteral("按ESC键或点击此处退出预览模式"));
    // Asks the translator directly, which works after its removal because it is still loaded. This
    // covers the menu entry without opening a menu.
    QCOMPARE(translator.translate("VloPreviewListView", "Delete"), QStringLiteral("删除"));
}

QTEST_MAIN(TestPreviewWidget)
#include "tst_widgets_preview.moc"
