/*
 * Drives the node page, its list, its model and its row delegate against a class of 30 students
 * stored in a temporary folder. initTestCase() writes and loads that class once; init() then
 * removes the settings file and puts devices 1 to 12 online before each test function and data
 * row, so a test that needs another state sets it itself. The page tests click buttons and rows
 * and compare the text entries gathered by SignalLog, which checks the order of the signals as
 * well as their values. The painting test does without the page and draws single rows into an
 * image.
 */
#include "StoredClass.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClassInfoData.h"
#include "VloDeviceNodeDelegate.h"
#include "VloDeviceNodeListView.h"
#include "VloDeviceNodeModel.h"
#include "VloDeviceNodeStatusDS.h"
#include "VloDeviceNodeWidget.h"
#include "VloWait.h"

#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

constexpr int kClassId = StoredClass::kClassId;
constexpr int kStudents = StoredClass::kStudents;
const QString kChineseName = StoredClass::chineseName();

// Nodes (device number - 1) online; the rest offline.
void setOnline(const QList<int>& deviceNumbers)
{
    // The array starts at zero and is handed over whole, so a call describes the complete online
    // state and does not add to the one before. Numbers must lie in 1..kNodeCount, because number
    // - 1 is used as the index.
    uint8_t online[VloDeviceNodeStatusDS::kNodeCount] = {};
    for (int number : deviceNumbers)
        online[number - 1] = 1;
    VloDeviceNodeStatusDS::instance()->setNodeDeviceStatus(online);
}

// Both ends are included: range(1, 12) gives twelve numbers. With first above last the list is
// empty.
QList<int> range(int first, int last)
{
    QList<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers << n;
    return numbers;
}

// Gives null when the page has no button of that name. startsWithSixButtonsInOrder() checks for
// that; the other tests use the result directly.
QPushButton* button(QWidget* page, const char* name)
{
    return page->findChild<QPushButton*>(QLatin1String(name));
}

// Listed from top to bottom as laid out on the page; startsWithSixButtonsInOrder() depends on this
// order.
const char* const kButtons[] = {"m_pushButtonCompare",  "m_pushButtonPreview", "m_pushButtonWriteEnd",
                                "m_pushButtonAnaylize", "m_pushButtonReset",   "m_pushButtonVoteEnd"};

// Every signal of the page, in the order they came, with the list's state at that moment.
struct SignalLog
{
    QStringList entries;

    // Only signals sent after construction are recorded, so tests create the log once their setup
    // is done. The lambdas hold this pointer, so the log must stay in place while the page can
    // still signal.
    explicit SignalLog(VloDeviceNodeWidget* page)
    {
        auto* list = page->nodeList();
        QObject::connect(page, &VloDeviceNodeWidget::sigResetVote, [this] { entries << "reset"; });
        QObject::connect(page, &VloDeviceNodeWidget::sigClickedNodeDeviceList,
                         [this](const QList<int>& numbers) {
                             QStringList text;
                             for (int n : numbers)
                                 text << QString::number(n);
                             entries << "devices[" + text.join(',') + "]";
                         });
        // The list's enabled state is noted with the signal to show whether compare went off
        // before or after the list was disabled. Bools are written as 1 or 0.
        QObject::connect(page, &VloDeviceNodeWidget::sigCompare, [this, list](bool on) {
            entries << QStringLiteral("compare(%1,list %2)").arg(on).arg(list->isEnabled() ? "on" : "off");
        });
        QObject::connect(page, &VloDeviceNodeWidget::sigWriteEnd, [this] { entries << "writeEnd"; });
        QObject::connect(page, &VloDeviceNodeWidget::sigVoteEnd, [this] { entries << "voteEnd"; });
        QObject::connect(page, &VloDeviceNodeWidget::sigUseWindow, [this] { entries << "useWindow"; });
        QObject::connect(page, &VloDeviceNodeWidget::sigShowChoiseResult,
                         [this](bool show) { entries << QStringLiteral("choice(%1)").arg(show); });
    }
    // Empties the log as it returns it, so each check sees only what came since the last one.
    QStringList take()
    {
        QStringList taken = entries;
        entries.clear();
        return taken;
    }
};

// The ink of one painted row: where text of the given colour lies.
QRect inkOf(const QImage& image, const QColor& colour)
{
    QRect ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // A channel may differ by less than 40, which lets in the softened edges of letters.
            // Pixel (1, 1) stands for the background and its exact colour is left out: offline
            // text #cccccc is only 26 away from the grey #e6e6e6, so the whole row would otherwise
            // count as ink.
            const QColor c = image.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) < 40 && qAbs(c.green() - colour.green()) < 40 &&
                qAbs(c.blue() - colour.blue()) < 40 && c != image.pixelColor(1, 1))
                ink |= QRect(x, y, 1, 1);
        }
    }
    // Stays empty when no pixel matched, which rowPainting() reports as missing text.
    return ink;
}

} // namespace

class TestDeviceNodePage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void startsWithSixButtonsInOrder();
    void onlineLabel();
    void modeChangesSwitchSubStatesOff();
    void resetAndEnds();
    void preview_data();
    void preview();
    void selectNodes_data();
    void selectNodes();
    void stuListBand_data();
    void stuListBand();
    void pressOnPageUsesWindow();

    void modelRows();
    void rowPainting_data();
    void rowPainting();
    void presses();
    void compareLists();
    void disabledListIgnoresPresses();
    void dragScrolling();
    void refreshClearsSelection();

private:
    // Lives as long as the test object, so the stored class is there for all test functions.
    QTemporaryDir m_appDir;
    // A member because the application does not take ownership of an installed translator.
    QTranslator m_chinese;
};

void TestDeviceNodePage::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    // loadClassInfo() is given only the class id, so the folder has to be named before it is
    // called.
    VloAppDir::setOverride(m_appDir.path());
    QVERIFY(StoredClass::write(m_appDir.path()));
    QVERIFY(VloClassInfoData::instance()->loadClassInfo(kClassId));
    QCOMPARE(VloDeviceNodeStatusDS::instance()->nodeDeviceCount(), kStudents);
    // The label tests expect the Chinese texts, which tr() returns only with this translation
    // installed.
    QVERIFY(m_chinese.load(QStringLiteral(":/zh_CN.qm")));
    QCoreApplication::installTranslator(&m_chinese);
    // The substitute family is used where the named fonts are not installed, so that Chinese names
    // can still be drawn.
    for (const QString& family : {QStringLiteral("Microsoft YaHei"), QStringLiteral("HYQiHei-EES")})
        QFont::insertSubstitutions(family, {QStringLiteral("WenQuanYi Micro Hei")});
}

void TestDeviceNodePage::init()
{
    // A StuList value written by one data row of stuListBand() must not reach the next.
    QFile::remove(VloAppSettings::filePath());
    setOnline(range(1, 12));
}

void TestDeviceNodePage::startsWithSixButtonsInOrder()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Starts below zero so that the first button may stand at any height, even 0.
    int lastTop = -1;
    // No mode has been set yet, so the buttons of both modes are visible together.
    for (const char* name : kButtons) {
        QPushButton* b = button(&page, name);
        QVERIFY2(b && b->isVisible(), name);
        QCOMPARE(b->size(), QSize(140, 50));
        QVERIFY2(b->y() > lastTop, name);
        lastTop = b->y();
    }
    QVERIFY(page.nodeList()->isEnabled());
    QCOMPARE(page.nodeList()->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(page.width(), 200);
    // Twelve devices are online by now, but the constructor shows 0 and does not ask the store.
    QCOMPARE(page.findChild<QLabel*>()->text(), QString::fromUtf8("在线：0人"));
}

void TestDeviceNodePage::onlineLabel()
{
    VloDeviceNodeWidget page;
    // 12 of the 30 students online; a pen outside the class does not count.
    setOnline(range(1, 12) << 45);
    // The count is read from the store here; setOnline() alone would leave the label at 0.
    page.setWriteMode(true);
    QLabel* label = page.findChild<QLabel*>();
    QCOMPARE(label->text(), QString::fromUtf8("在线：12人"));
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(label->height(), 50);
    // The whole text has to fit into the label's width.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) < label->width());
}

void TestDeviceNodePage::modeChangesSwitchSubStatesOff()
{
    VloDeviceNodeWidget page;
    page.show();
    SignalLog log(&page);
    page.setWriteMode(true);
    // Neither checkable button is on yet, so entering write mode sends nothing.
    QVERIFY(log.take().isEmpty());
    for (const char* name : {"m_pushButtonCompare", "m_pushButtonPreview", "m_pushButtonWriteEnd"})
        QVERIFY2(button(&page, name)->isVisible(), name);
    for (const char* name : {"m_pushButtonAnaylize", "m_pushButtonReset", "m_pushButtonVoteEnd"})
        QVERIFY2(!button(&page, name)->isVisible(), name);

    // Compare on, then vote mode: compare goes off before the list is disabled.
    button(&page, "m_pushButtonCompare")->click();
    // The click reaches both helpers: the list selects several rows and the delegate draws discs.
    QCOMPARE(page.nodeList()->selectionMode(), QAbstractItemView::MultiSelection);
    QVERIFY(page.nodeDelegate()->checkMode());
    page.setWriteMode(false);
    QCOMPARE(log.take(), (QStringList{"compare(1,list on)", "compare(0,list on)"}));
    QVERIFY(!page.nodeList()->isEnabled());
    QCOMPARE(page.nodeList()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!page.nodeDelegate()->checkMode());
    QVERIFY(!button(&page, "m_pushButtonCompare")->isChecked());
    for (const char* name : {"m_pushButtonAnaylize", "m_pushButtonReset", "m_pushButtonVoteEnd"})
        QVERIFY2(button(&page, name)->isVisible(), name);
    QVERIFY(!button(&page, "m_pushButtonPreview")->isVisible());

    // Statistics on, then write mode: one choice(false); without it checked, nothing.
    button(&page, "m_pushButtonAnaylize")->click();
    page.setWriteMode(true);
    QCOMPARE(log.take(), (QStringList{"choice(1)", "choice(0)"}));
    QVERIFY(!button(&page, "m_pushButtonAnaylize")->isChecked());
    // The button was unchecked by the switch before, so going back and forth has nothing left to
    // switch off.
    page.setWriteMode(false);
    page.setWriteMode(true);
    QVERIFY(log.take().isEmpty());
    QVERIFY(page.nodeList()->isEnabled());
}

void TestDeviceNodePage::resetAndEnds()
{
    VloDeviceNodeWidget page;
    page.show();
    SignalLog log(&page);
    button(&page, "m_pushButtonReset")->click();
    button(&page, "m_pushButtonAnaylize")->click();
    button(&page, "m_pushButtonReset")->click();
    QVERIFY(!button(&page, "m_pushButtonAnaylize")->isChecked());
    button(&page, "m_pushButtonWriteEnd")->click();
    button(&page, "m_pushButtonVoteEnd")->click();
    // The first reset sends choice(0) although the statistics were never on. The click then gives
    // choice(1), and the second reset unchecks the button and sends choice(0) again.
    QCOMPARE(log.take(),
             (QStringList{"reset", "choice(0)", "choice(1)", "reset", "choice(0)", "writeEnd", "voteEnd"}));
}

void TestDeviceNodePage::preview_data()
{
    QTest::addColumn<QList<int>>("online");
    QTest::addColumn<QString>("emitted");

    // The empty list is sent too, not left out.
    QTest::newRow("nobody online") << QList<int>{} << "devices[]";
    // Given out of order to show that the result follows the rows: 4, 17, 30. Device 52 has no row
    // among the 30 students and is dropped.
    QTest::newRow("three online, one outside the class") << QList<int>{30, 4, 17, 52} << "devices[4,17,30]";
}

void TestDeviceNodePage::preview()
{
    QFETCH(QList<int>, online);
    QFETCH(QString, emitted);

    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    // Something has to be selected first, or the check for a cleared selection at the end would
    // prove nothing.
    page.selectNodes({3});
    QVERIFY(page.nodeList()->selectionModel()->hasSelection());
    // Needs no refresh of the page: the preview button reads the store when it is clicked.
    setOnline(online);
    SignalLog log(&page);
    button(&page, "m_pushButtonPreview")->click();
    QCOMPARE(log.take(), QStringList{emitted});
    QVERIFY(!page.nodeList()->selectionModel()->hasSelection());
}

void TestDeviceNodePage::selectNodes_data()
{
    QTest::addColumn<QList<int>>("numbers");
    QTest::addColumn<QList<int>>("selectedRows");
    QTest::addColumn<int>("currentRow");

    // A row is the device number less one, so device 2 is row 1. The expected 11 further down is
    // the row of device 12, which the test selects beforehand.
    QTest::newRow("5, 9, 2: the last stays") << QList<int>{5, 9, 2} << QList<int>{1} << 1;
    // An empty list only clears the selection: the current row stays.
    QTest::newRow("empty list clears") << QList<int>{} << QList<int>{} << 11;
    // Device 5 is selected first; the invalid index for 44 then takes that selection away again.
    QTest::newRow("a pen outside the class: no current row") << QList<int>{5, 44} << QList<int>{} << -1;
}

void TestDeviceNodePage::selectNodes()
{
    QFETCH(QList<int>, numbers);
    QFETCH(QList<int>, selectedRows);
    QFETCH(int, currentRow);

    VloDeviceNodeWidget page;
    // Shown before selecting, since the resize event that comes with the first show refreshes the
    // model and would drop the selection.
    page.show();
    // Leaves an earlier selection in place for the tested call to replace or clear.
    page.selectNodes({12});
    page.selectNodes(numbers);
    QList<int> rows;
    for (const QModelIndex& index : page.nodeList()->selectionModel()->selectedIndexes())
        rows << index.row();
    QCOMPARE(rows, selectedRows);
    QCOMPARE(page.nodeList()->currentIndex().row(), currentRow);
}

void TestDeviceNodePage::stuListBand_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("gap");

    QTest::newRow("StuList 1") << "1" << 250;
    QTest::newRow("StuList 0") << "0" << 0;
    // Text that is no number converts to 0, which hides the band.
    QTest::newRow("not a number") << "yes" << 0;
    // A null string makes the test write no key at all, which an empty string would not.
    QTest::newRow("no key") << QString() << 0;
}

void TestDeviceNodePage::stuListBand()
{
    QFETCH(QString, setting);
    QFETCH(int, gap);

    // Written before the page exists, because the page reads the setting only in its constructor.
    if (!setting.isNull())
        VloAppSettings::setValue(QStringLiteral("StuList"), setting);
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QLabel* label = page.findChild<QLabel*>();
    // Label, band and list follow each other without spacing, so the distance from label to list
    // is the band's height alone: 250 or 0.
    QCOMPARE(page.nodeList()->y() - (label->y() + label->height()), gap);
    // The student-list command switches the band off at once.
    page.setStuListVisible(false);
    VLO_TRY_COMPARE(page.nodeList()->y(), label->y() + label->height());
}

void TestDeviceNodePage::pressOnPageUsesWindow()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    SignalLog log(&page);
    // The button layout keeps a bottom margin of 20 pixels, so y = 820 of 830 lies below the last
    // button and the press hits the page itself.
    QTest::mouseClick(&page, Qt::LeftButton, {}, QPoint(100, 820));
    // The label does not handle the press, so it passes up to the page and counts as well.
    QTest::mouseClick(page.findChild<QLabel*>(), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(log.take(), (QStringList{"useWindow", "useWindow"}));
}

void TestDeviceNodePage::modelRows()
{
    VloDeviceNodeModel model;
    QCOMPARE(model.rowCount(), kStudents);
    // A row used as parent has no rows of its own.
    QCOMPARE(model.rowCount(model.index(0)), 0);
    const QModelIndex first = model.index(0);
    QCOMPARE(first.data(VloDeviceNodeModel::NodeNameRole).toString(), kChineseName);
    QCOMPARE(first.data(Qt::ToolTipRole).toString(), kChineseName);
    QCOMPARE(first.data(VloDeviceNodeModel::NodeNumberRole).toInt(), 1);
    QCOMPARE(first.data(VloDeviceNodeModel::NodeOnlineRole).toBool(), true);
    const QModelIndex last = model.index(kStudents - 1);
    QCOMPARE(last.data(VloDeviceNodeModel::NodeNumberRole).toInt(), 30);
    // Device 30 lies outside the twelve that init() puts online.
    QCOMPARE(last.data(VloDeviceNodeModel::NodeOnlineRole).toBool(), false);
    QVERIFY(!model.data(QModelIndex(), VloDeviceNodeModel::NodeNameRole).isValid());
    // The model gives no display text; the delegate asks for the name role instead.
    QVERIFY(!first.data(Qt::DisplayRole).isValid());
}

void TestDeviceNodePage::rowPainting_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("checkMode");
    QTest::addColumn<QColor>("background"); // at (195, 5), right of the text
    QTest::addColumn<QColor>("text");
    QTest::addColumn<int>("textLeft");

    const QColor plain(Qt::white);
    // Rows 0 and 1 are devices 1 and 2, online through init(); row 20 is device 21 and offline.
    QTest::newRow("online, Chinese name") << 0 << false << false << plain << QColor("#4A4A4A") << 32;
    QTest::newRow("online, selected")
        << 0 << true << false << QColor(0x6a, 0xb4, 0xff) << QColor("#ffffff") << 32;
    QTest::newRow("online, long name") << 1 << false << false << plain << QColor("#4A4A4A") << 32;
    // The disc moves the text from 32 to 42. The offline row below stays at 32 in compare mode
    // because it has no disc.
    QTest::newRow("online, compare mode") << 0 << false << true << plain << QColor("#4A4A4A") << 42;
    QTest::newRow("offline") << 20 << false << false << QColor("#e6e6e6") << QColor("#cccccc") << 32;
    QTest::newRow("offline, selected: no highlight")
        << 20 << true << false << QColor("#e6e6e6") << QColor("#cccccc") << 32;
    QTest::newRow("offline, compare mode: no disc")
        << 20 << false << true << QColor("#e6e6e6") << QColor("#cccccc") << 32;
}

void TestDeviceNodePage::rowPainting()
{
    QFETCH(int, row);
    QFETCH(bool, selected);
    QFETCH(bool, checkMode);
    QFETCH(QColor, background);
    QFETCH(QColor, text);
    QFETCH(int, textLeft);

    VloDeviceNodeModel model;
    VloDeviceNodeDelegate delegate;
    delegate.setCheckMode(checkMode);
    // Filled by hand with just what the delegate reads: the rectangle and the selected flag.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, 50);
    option.state = QStyle::State_Enabled | (selected ? QStyle::State_Selected : QStyle::State_None);
    QCOMPARE(delegate.sizeHint(option, model.index(row)), QSize(200, 50));

    QImage image(200, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    delegate.paint(&painter, option, model.index(row));
    painter.end();

    // Only the upper four bits of each channel are compared, so small differences in the highlight
    // picture pass: 0x6a and 0x6f both become 0x60.
    QCOMPARE(image.pixelColor(195, 5).rgb() & 0xf0f0f0, background.rgb() & 0xf0f0f0);
    // A 50-pixel row ends at y = 49, where the separator line runs.
    QCOMPARE(image.pixelColor(100, 49), QColor("#cccccc"));
    // The copy stops above the separator, which has the same #cccccc as offline text and would be
    // taken for ink across the whole width.
    const QRect ink = inkOf(image.copy(0, 0, 200, 49), text);
    QVERIFY2(!ink.isEmpty(), "no text");
    // A glyph may begin a little right of its origin, so up to 3 pixels are allowed.
    QVERIFY2(ink.left() >= textLeft && ink.left() <= textLeft + 3, qPrintable(QString::number(ink.left())));
    // The text rectangle ends at 199 - 50 = 149, so ink at 150 or beyond would mean the name was
    // not cut.
    QVERIFY2(ink.right() < 150, qPrintable(QString::number(ink.right())));
    // Vertically centred in the 50-pixel row.
    QVERIFY(qAbs((ink.top() + ink.bottom()) / 2 - 24) <= 3);
    // The long name fills the text rectangle, cut short.
    if (row == 1)
        QVERIFY2(ink.right() > 130, qPrintable(QString::number(ink.right())));
    // The compare mode's disc stands at (10, 15) on online rows only.
    const bool disc = checkMode && row == 0;
    // Each pixel of the disc's 20 by 20 square is compared with the one at y = 5 in its own
    // column, above disc and text. One difference is enough to count as drawn.
    bool drawn = false;
    for (int y = 15; y < 35; ++y) {
        for (int x = 10; x < 30; ++x)
            drawn = drawn || image.pixelColor(x, y) != image.pixelColor(x, 5);
    }
    QCOMPARE(drawn, disc);
}

void TestDeviceNodePage::presses()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Replaces the twelve online devices: of the pressed rows, row 0 is now offline and row 3,
    // device 4, is online.
    setOnline({2, 4});
    page.refreshNodes();
    QWidget* viewport = page.nodeList()->viewport();
    SignalLog log(&page);
    // Row 0 (device 1) is offline: selected, nothing asked for.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(60, 25));
    QCOMPARE(page.nodeList()->selectionModel()->selectedIndexes().size(), 1);
    // Rows are 50 pixels high, so y = 175 is the middle of row 3.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(60, 175));
    QCOMPARE(log.take(), QStringList{"devices[4]"});
    // Single selection: row 3 has replaced row 0, which is why only device 4 was reported.
    QCOMPARE(page.nodeList()->selectionModel()->selectedIndexes().size(), 1);
}

void TestDeviceNodePage::compareLists()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Hides the three vote buttons, which leaves the list more height: row 8 is pressed at y =
    // 425.
    page.setWriteMode(true);
    QWidget* viewport = page.nodeList()->viewport();
    // Selects row 0 in single selection, so that switching to compare has something to clear.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(60, 25));
    button(&page, "m_pushButtonCompare")->click();
    // Compare starts with nothing selected.
    QVERIFY(!page.nodeList()->selectionModel()->hasSelection());
    SignalLog log(&page);
    // Each press toggles its row, so the second press on row 2 takes it out again. Every row used
    // here is online and therefore reported.
    for (int row : {5, 2, 8, 2})
        QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(60, row * 50 + 25));
    const QStringList lists = log.take();
    QCOMPARE(lists.size(), 4);
    // Cuts off the 8 characters of the prefix and the closing bracket, then sorts by value,
    // because the selection's own order is not what is tested.
    auto numbers = [](const QString& entry) {
        QStringList parts = entry.mid(8, entry.size() - 9).split(',');
        std::sort(parts.begin(), parts.end(),
                  [](const QString& a, const QString& b) { return a.toInt() < b.toInt(); });
        return parts.join(',');
    };
    QCOMPARE(numbers(lists.at(0)), QStringLiteral("6"));
    QCOMPARE(numbers(lists.at(1)), QStringLiteral("3,6"));
    QCOMPARE(numbers(lists.at(2)), QStringLiteral("3,6,9"));
    // Row 2, device 3, is gone; rows 5 and 8 remain as devices 6 and 9.
    QCOMPARE(numbers(lists.at(3)), QStringLiteral("6,9"));
}

void TestDeviceNodePage::disabledListIgnoresPresses()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    // Vote mode disables the list; the press that follows must leave the selection empty.
    page.setWriteMode(false);
    SignalLog log(&page);
    QTest::mouseClick(page.nodeList()->viewport(), Qt::LeftButton, {}, QPoint(60, 75));
    QVERIFY(!page.nodeList()->selectionModel()->hasSelection());
    QVERIFY(!log.take().contains(QStringLiteral("devices[3]")));
}

void TestDeviceNodePage::dragScrolling()
{
    VloDeviceNodeWidget page;
    page.resize(200, 600);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    VloDeviceNodeListView* list = page.nodeList();
    QScrollBar* bar = list->verticalScrollBar();
    // 30 rows of 50 pixels make 1500, far more than the 600-pixel page can show, so the drag below
    // cannot run into the end of the bar.
    QVERIFY(bar->maximum() > 100);
    QWidget* viewport = list->viewport();
    // Builds the event by hand to choose the held buttons freely, and sends it directly, so the
    // bar has moved by the time the call returns.
    auto move = [&](int y, Qt::MouseButtons buttons) {
        QMouseEvent event(QEvent::MouseMove, QPoint(60, y), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
    };

    move(100, Qt::NoButton); // remembered only
    QCOMPARE(bar->value(), 0);
    // Sets the starting point of the drag to y = 100.
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(60, 100));
    const QModelIndexList pressed = list->selectionModel()->selectedIndexes();
    int expected = 0;
    // Each pair is the new y and the scroll expected from it: 100 to 90 gives 5, 90 to 87 gives 3
    // / 2 = 1, and 87 to 86 gives 1 / 2 = 0.
    for (const auto& step : {qMakePair(90, 5), qMakePair(87, 1), qMakePair(86, 0)}) {
        move(step.first, Qt::LeftButton);
        expected += step.second;
        QCOMPARE(bar->value(), expected);
    }
    // Dragging never extends the selection.
    QCOMPARE(list->selectionModel()->selectedIndexes(), pressed);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(60, 86));
    // Were the button still taken as held, this move from 86 to 40 would scroll by another 23.
    move(40, Qt::NoButton);
    QCOMPARE(bar->value(), expected);
}

void TestDeviceNodePage::refreshClearsSelection()
{
    VloDeviceNodeWidget page;
    page.resize(200, 830);
    page.show();
    page.selectNodes({6});
    QVERIFY(page.nodeList()->currentIndex().isValid());
    page.refreshNodes();
    QVERIFY(!page.nodeList()->selectionModel()->hasSelection());
    // The reset takes the current row as well, unlike clearing the selection alone.
    QVERIFY(!page.nodeList()->currentIndex().isValid());
    // A resize of the page refreshes as well.
    page.selectNodes({6});
    page.resize(200, 700);
    VLO_TRY_VERIFY(!page.nodeList()->selectionModel()->hasSelection());
}

// Provides main() with the application object that the widgets need. The moc output is included
// after it because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestDeviceNodePage)
#include "tst_devicenodepage.moc"
