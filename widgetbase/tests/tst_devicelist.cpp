/*
 * Tests two device list classes of the same name side by side, along with their styles, context
 * menu, rename and delete actions and the panel around them. One list is built directly as
 * VloDeviceListView; the other is reached only through a DeviceActionWidget, as a plain
 * QListWidget. PaintingItem and PreviewStandIn count the paint calls that a style passes on to
 * them, and grabbing a view forces those calls at once, so the counters can be read on the next
 * line. Signals are caught with QSignalSpy, and the pop-up menu is answered from inside its own
 * event loop.
 */
#include "DeviceActionWidget.h"
#include "VloDeviceListView.h"
#include "VloDeviceListViewItem.h"
#include "VloDeviceWidget.h"
#include "VloModalAnswer.h"
#include "VloStyle.h"
#include "VloWait.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QPainter>
#include <QProxyStyle>
#include <QPushButton>
#include <QtTest>

// The device list compiled twice into one process: the widget kit's hidden revision (behind
// its device panel) and the classroom widgets library's exported one.
class TestDeviceList : public QObject
{
    Q_OBJECT
private slots:
    void twoCopiesDoNotClash();
    void stylesHandItemsToTheirViews();
    void itemModeRelayoutOnlyInTheWidgetsRevision();
    void contextMenuOffersRenameOnItemsOnly();
    void renameAndDelete();
    void resizingKeepsTheSpacing();
    void deviceWidget();
};

namespace {

// A self-painting item that fills itself red and remembers how it was asked to paint.
class PaintingItem : public VloListViewBaseItem
{
public:
    // The fixed size gives an item without text or icon an area to paint, with a centre pixel that
    // can be sampled.
    PaintingItem() : VloListViewBaseItem(nullptr, QListWidgetItem::UserType) { setSizeHint(QSize(100, 80)); }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, int mode) override
    {
        ++paints;
        lastMode = mode;
        painter->fillRect(option.rect, Qt::red);
    }
    int paints = 0;
    // -1 means not painted yet; it differs from the item modes 0 and 1 that the tests use.
    int lastMode = -1;
};

// Stands for the preview list of the students' pages: another view whose items paint themselves.
class PreviewStandIn : public QListWidget, public VloItemDrawingView
{
public:
    // Draws nothing: the count alone tells whether the style handed the item to its view.
    void drawItem(QPainter*, const QStyleOptionViewItem&) override { ++draws; }
    int draws = 0;
};

QListWidget* kitListOf(DeviceActionWidget& panel)
{
    // Searches for the base class because a qobject_cast to this file's VloDeviceListView fails on
    // the kit's list. Null if the panel holds no list.
    return panel.findChild<QListWidget*>();
}

void render(QWidget& view)
{
    // 300x200 leaves room for a 100x80 item. grab() paints synchronously, even for a view that was
    // never shown, so no event loop has to run.
    view.resize(300, 200);
    view.grab();
}

} // namespace

void TestDeviceList::twoCopiesDoNotClash()
{
    DeviceActionWidget kitPanel({}, {}, false, false, nullptr);
    QListWidget* kitView = kitListOf(kitPanel);
    QVERIFY(kitView);
    VloDeviceListView widgetsView(nullptr);

    // Same class name (style sheets select by it), different classes.
    QCOMPARE(kitView->metaObject()->className(), "VloDeviceListView");
    // qobject_cast compares meta-objects by address and not by class name, so the equal names
    // above do not make the cast below succeed.
    QVERIFY(kitView->metaObject() != &VloDeviceListView::staticMetaObject);
    QVERIFY(!qobject_cast<VloDeviceListView*>(kitView));
    QVERIFY(qobject_cast<VloDeviceListView*>(&widgetsView));

    // One resource namespace: the kit's panel reads the classroom widgets' style sheet.
    QVERIFY(kitPanel.styleSheet().contains("VloDeviceListView"));

    // Each library has its own shared style (seen without the style sheet's wrapper style).
    kitPanel.setStyleSheet(QString());
    QCOMPARE(widgetsView.style(), static_cast<QStyle*>(VloStyle::instance(QString())));
    // A different key still yields the same object, so the key does not select a style.
    QCOMPARE(VloStyle::instance("other key"), VloStyle::instance(QString()));
    QVERIFY(qobject_cast<QProxyStyle*>(kitView->style()));
    QVERIFY(kitView->style() != widgetsView.style());
}

void TestDeviceList::stylesHandItemsToTheirViews()
{
    DeviceActionWidget kitPanel({}, {}, false, false, nullptr);
    kitPanel.setStyleSheet(QString());
    QStyle* kitStyle = kitListOf(kitPanel)->style();
    QVERIFY(qobject_cast<QProxyStyle*>(kitStyle));

    // The widgets revision: a device list's items paint themselves with the view's item mode.
    VloDeviceListView devices(nullptr);
    // The list owns the item once it is added; the pointer stays good for reading the counters
    // while the list lives.
    auto* item = new PaintingItem;
    devices.addItem(item);
    render(devices);
    QVERIFY(item->paints > 0);
    QCOMPARE(item->lastMode, 1);
    const QImage image = devices.grab().toImage();
    const QRect rect = devices.visualItemRect(item);
    // visualItemRect() is in viewport coordinates but the image covers the whole view with its
    // frame, so the point is mapped first.
    QCOMPARE(image.pixelColor(devices.viewport()->mapTo(&devices, rect.center())), QColor(Qt::red));

    // Also under the panel's style sheet, which wraps the list's style.
    VloDeviceWidget panel;
    auto* inPanel = new PaintingItem;
    panel.findChild<VloDeviceListView*>()->addItem(inPanel);
    // Just above the panel's minimum of 1660x390, which deviceWidget() checks.
    panel.resize(1700, 400);
    panel.grab();
    QVERIFY(inPanel->paints > 0);

    // ... and so do the preview list's.
    PreviewStandIn preview;
    // setStyle() does not take ownership, so one shared style can serve several views.
    preview.setStyle(VloStyle::instance(QString()));
    preview.addItem("page");
    render(preview);
    QVERIFY(preview.draws > 0);

    // Any other view given the shared style is painted by the application's style.
    QListWidget plain;
    plain.setStyle(VloStyle::instance(QString()));
    auto* plainItem = new PaintingItem;
    plain.addItem(plainItem);
    render(plain);
    // The item could paint itself, but the view is neither a device list nor a VloItemDrawingView,
    // so the style leaves it alone.
    QCOMPARE(plainItem->paints, 0);

    // The kit's revision knows only its own device lists.
    PreviewStandIn previewWithKitStyle;
    previewWithKitStyle.setStyle(kitStyle);
    previewWithKitStyle.addItem("page");
    render(previewWithKitStyle);
    QCOMPARE(previewWithKitStyle.draws, 0);
    // This view has the same class name as the kit's own list, yet the kit's style must not hand
    // it its items.
    VloDeviceListView devicesWithKitStyle(nullptr);
    devicesWithKitStyle.setStyle(kitStyle);
    auto* other = new PaintingItem;
    devicesWithKitStyle.addItem(other);
    render(devicesWithKitStyle);
    QCOMPARE(other->paints, 0);
}

void TestDeviceList::itemModeRelayoutOnlyInTheWidgetsRevision()
{
    VloDeviceListView widgetsView(nullptr);
    widgetsView.addItem("a");
    widgetsView.addItem("b");
    // Made after the items are added, so that only the mode change is counted. The view starts in
    // mode 1, which makes 0 a real change: two items, two signals.
    QSignalSpy widgetsChanged(widgetsView.model(), &QAbstractItemModel::dataChanged);
    widgetsView.setItemMode(0);
    QCOMPARE(widgetsView.itemMode(), 0);
    QCOMPARE(widgetsChanged.count(), 2);

    // The kit's panel switches its list's item mode with the group toggle; nothing is laid out.
    DeviceActionWidget kitPanel({}, {}, false, false, nullptr);
    QListWidget* kitView = kitListOf(kitPanel);
    kitView->addItem("a");
    kitView->addItem("b");
    QSignalSpy kitChanged(kitView->model(), &QAbstractItemModel::dataChanged);
    kitPanel.findChild<QPushButton*>("pushButtonGroup")->click();
    QCOMPARE(kitChanged.count(), 0);
}

void TestDeviceList::contextMenuOffersRenameOnItemsOnly()
{
    VloDeviceListView view(nullptr);
    auto* device = new VloDeviceListViewItem("pen 7");
    device->setSizeHint(QSize(100, 80));
    view.addItem(device);
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // The spy stores signal arguments as QVariants, so the pointer type is registered before the
    // spy is made.
    qRegisterMetaType<VloDeviceListViewItem*>();
    QSignalSpy rename(&view, &VloDeviceListView::sigRenameItem);

    const QPoint onItem = view.viewport()->mapToGlobal(view.visualItemRect(device).center());
    QStringList entries;
    {
        // Must exist before the event is sent, because sendEvent() returns only after the menu has
        // closed. The lambda runs while the menu is open, and its empty text reports success.
        VloModalAnswer answer([&](QWidget* w) -> QString {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                return "no menu";
            for (QAction* a : menu->actions())
                entries << a->text();
            // Clicking the entry both triggers it and closes the menu, which the answer needs in
            // order to be done.
            QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier,
                              menu->actionGeometry(menu->actions().first()).center());
            return QString();
        });
        // Rename works on the current item, and a context menu event sent by hand brings no mouse
        // press that would select one.
        view.setCurrentItem(device);
        QCursor::setPos(onItem);
        // A right click reaches the view through its viewport.
        QContextMenuEvent event(QContextMenuEvent::Mouse, view.viewport()->mapFromGlobal(onItem), onItem);
        QApplication::sendEvent(view.viewport(), &event);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
    // The view also has a Delete action, as renameAndDelete() shows, but the menu does not offer
    // it.
    QCOMPARE(entries, QStringList{"Rename"});
    QCOMPARE(rename.count(), 1);
    QCOMPARE(rename.at(0).at(0).value<VloDeviceListViewItem*>(), device);

    // Over the empty area no menu opens.
    {
        // Here the answer is meant to time out: a failure after 300 ms proves that no menu came,
        // and a menu that did open would be closed instead of hanging the test. The point
        // (350,250) lies inside the 400x300 view, far from its single 100x80 item.
        VloModalAnswer guard(VloModalAnswer::closeWindow(), 300);
        const QPoint empty = view.viewport()->mapToGlobal(QPoint(350, 250));
        QCursor::setPos(empty);
        QContextMenuEvent event(QContextMenuEvent::Mouse, view.viewport()->mapFromGlobal(empty), empty);
        QApplication::sendEvent(view.viewport(), &event);
        VLO_TRY_VERIFY(!guard.failure().isEmpty());
        QVERIFY(!guard.done());
    }
}

void TestDeviceList::renameAndDelete()
{
    VloDeviceListView view(nullptr);
    qRegisterMetaType<VloDeviceListViewItem*>();
    QSignalSpy rename(&view, &VloDeviceListView::sigRenameItem);
    QAction *renameAction = nullptr, *deleteAction = nullptr;
    for (QAction* a : view.findChildren<QAction*>()) {
        if (a->text() == "Rename")
            renameAction = a;
        if (a->text() == "Delete")
            deleteAction = a;
    }
    QVERIFY(renameAction && deleteAction);

    // No current item: nothing happens.
    renameAction->trigger();
    deleteAction->trigger();
    QCOMPARE(rename.count(), 0);

    // A list item of another class: even as the current item it must not cause a rename signal.
    auto* notADevice = new PaintingItem;
    auto* device = new VloDeviceListViewItem("pen 3");
    view.addItem(notADevice);
    view.addItem(device);
    view.setCurrentItem(notADevice);
    renameAction->trigger();
    QCOMPARE(rename.count(), 0);
    view.setCurrentItem(device);
    renameAction->trigger();
    QCOMPARE(rename.count(), 1);
    // The action only announces the request; the name stays until someone handles the signal.
    QCOMPARE(device->name(), QString("pen 3"));

    // Removes the current item, so of two rows only the other one is left. `device` is not used
    // after this.
    deleteAction->trigger();
    QCOMPARE(view.count(), 1);
    QCOMPARE(view.item(0), static_cast<QListWidgetItem*>(notADevice));
}

void TestDeviceList::resizingKeepsTheSpacing()
{
    VloDeviceListView view(nullptr);
    QCOMPARE(view.viewMode(), QListView::IconMode);
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(view.itemMode(), 1);
    // 3, and 5 below, differ from the 20 that the view sets when it is resized, so a missed reset
    // would show. A hidden widget gets its resize event when it is shown.
    view.setSpacing(3);
    view.resize(320, 240);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.spacing(), 20);
    view.setSpacing(5);
    view.resize(400, 240);
    VLO_TRY_COMPARE(view.spacing(), 20);
}

void TestDeviceList::deviceWidget()
{
    VloDeviceWidget panel;
    // The panel is never shown, so its style has to be applied by hand before the minimum size is
    // read.
    panel.ensurePolished();
    QCOMPARE(panel.minimumSize(), QSize(1660, 390));
    QSignalSpy compared(&panel, &VloDeviceWidget::sigCompareClicked);
    QSignalSpy preview(&panel, &VloDeviceWidget::sigPreviewClicked);
    QSignalSpy insert(&panel, &VloDeviceWidget::sigInsertClicked);
    auto* list = panel.findChild<VloDeviceListView*>();
    QPushButton *compareBtn = nullptr, *previewBtn = nullptr, *insertBtn = nullptr;
    for (QPushButton* b : panel.findChildren<QPushButton*>()) {
        if (b->text() == "Compare")
            compareBtn = b;
        else if (b->text() == "Preview")
            previewBtn = b;
        else if (b->text() == "Insert")
            insertBtn = b;
    }
    QVERIFY(list && compareBtn && previewBtn && insertBtn);

    // The button works as a toggle: the first click gives multiple selection and sends true, the
    // second restores single selection and sends false. last() reads the newest signal each time.
    compareBtn->click();
    QCOMPARE(list->selectionMode(), QAbstractItemView::MultiSelection);
    QCOMPARE(compared.last().at(0).toBool(), true);
    compareBtn->click();
    QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(compared.last().at(0).toBool(), false);
    previewBtn->click();
    insertBtn->click();
    QCOMPARE(preview.count(), 1);
    QCOMPARE(insert.count(), 1);
}

QTEST_MAIN(TestDeviceList)
#include "tst_devicelist.moc"
