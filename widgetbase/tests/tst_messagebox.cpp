/*
 * Runs the message box through its static functions and checks the returned button, the button
 * row, the layout, the shadow and the translated texts. Because those functions block until the
 * box closes, a VloModalAnswer is set up first; during exec() it lets look() copy the box's state
 * into a Seen and then clicks a button or presses a key. The checks on that copy follow once the
 * call has returned. They start with done(), since without a successful answer the copied values
 * mean nothing. The shadow test differs: it constructs a box itself and grabs its picture without
 * running it.
 */
#include "CVloMessagebox.h"
#include "VloModalAnswer.h"
#include "VloUtility.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QtTest>

// Test data columns are stored as QVariant, so addColumn() and QFETCH need this type to be known
// to the meta-type system.
Q_DECLARE_METATYPE(QMessageBox::StandardButtons)

// The message box run through its static functions, answered from inside exec().
class TestMessageBox : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void buttonsAndResults_data();
    void buttonsAndResults();
    void layoutOfTheBox_data();
    void layoutOfTheBox();
    void longTextWraps();
    void shadowAroundTheBox();
    void chineseTexts();
    void boxWithAParentIsAWindowOfItsOwn();
};

namespace {

using Runner = QMessageBox::StandardButton (*)(const QString&, const QString&, QMessageBox::StandardButtons,
                                               QMessageBox::StandardButton, QWidget*);

// Turns the number in a data row into the function to call. Anything other than 0, 1 or 2 ends up
// at convertask, for which the tables use 3.
Runner runner(int variant)
{
    switch (variant) {
    case 0:
        return &CVloMessagebox::question;
    case 1:
        return &CVloMessagebox::information;
    case 2:
        return &CVloMessagebox::warning;
    default:
        return &CVloMessagebox::convertask;
    }
}

// What a box showed, copied out while it was open.
struct Seen
{
    QStringList buttons; // bottom buttons left to right, by object name
    QStringList texts;
    // Stays empty when no button in the row is the default one, which is what the rows with an
    // empty shownDefault expect.
    QString defaultButton;
    // Starts as true and is combined with each button's property, so a box without buttons keeps
    // true and passes the check.
    bool allSensitive = true;
    QSize size;
    QString title;
    QRect icon;
    // Has to be read while the box is open, because isVisible() is false for a label whose window
    // is hidden.
    bool iconShown = false;
    QRect text;
    int textLineHeight = 0;
    bool wordWrap = false;
};

// Looks the widgets up by object name and uses the results unchecked, so the names here must match
// those the box gives its widgets.
Seen look(QWidget* box)
{
    Seen seen;
    QList<QPushButton*> bottom = box->findChild<QWidget*>("bottomWidget")->findChildren<QPushButton*>();
    // findChildren() follows the object tree, not the screen. Sorting by x gives the order the
    // user sees, provided the buttons share one parent, as x() is relative to it.
    std::sort(bottom.begin(), bottom.end(), [](QPushButton* a, QPushButton* b) { return a->x() < b->x(); });
    for (QPushButton* b : bottom) {
        seen.buttons << b->objectName();
        seen.texts << b->text();
        if (b->isDefault())
            seen.defaultButton = b->objectName();
        // A button without this property yields an invalid QVariant, which toBool() turns into
        // false, so one such button makes the whole result false.
        seen.allSensitive = seen.allSensitive && b->property("sensitive").toBool();
    }
    seen.size = box->size();
    seen.title = box->findChild<QLabel*>("leftTitleLabel")->text();
    QWidget* middle = box->findChild<QWidget*>("m_middleWidget");
    const QList<QLabel*> labels = middle->findChildren<QLabel*>();
    for (QLabel* l : labels) {
        // Labels in the middle part are told apart by this one name: whatever is not the text
        // counts as the icon, and with several such labels the last would win.
        if (l->objectName() == "tiplabel") {
            seen.text = l->geometry();
            seen.textLineHeight = l->fontMetrics().height();
            seen.wordWrap = l->wordWrap();
        } else {
            seen.icon = l->geometry();
            seen.iconShown = l->isVisible();
        }
    }
    return seen;
}

} // namespace

void TestMessageBox::initTestCase()
{
    // As the classroom program does at start.
    qApp->setStyleSheet(ReadAllText(":/qss/utility.qss") + ReadAllText(":/qss/basedialog.qss"));
}

void TestMessageBox::buttonsAndResults_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<QMessageBox::StandardButtons>("buttons");
    QTest::addColumn<int>("defaultButton");
    QTest::addColumn<QString>("answer"); // a button name, or "Escape" / "Return"
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QString>("shownDefault");
    // Raw flag values: 0x400 is Ok, 0x400000 is Cancel and 0x8000000 is RestoreDefaults. 0 is
    // NoButton, for a box closed without choosing a button.
    QTest::addColumn<int>("result");

    const QMessageBox::StandardButtons okCancel = QMessageBox::Ok | QMessageBox::Cancel;
    const QStringList both{"okBtn", "cancelBtn"};
    QTest::newRow("question, OK") << 0 << okCancel << int(QMessageBox::Cancel) << "okBtn" << both
                                  << "cancelBtn" << 0x400;
    QTest::newRow("question, Cancel")
        << 0 << okCancel << int(QMessageBox::Cancel) << "cancelBtn" << both << "cancelBtn" << 0x400000;
    QTest::newRow("question, Enter clicks the default")
        << 0 << okCancel << int(QMessageBox::Cancel) << "Return" << both << "cancelBtn" << 0x400000;
    // Escape gives 0 even though a Cancel button is shown, unlike a plain QMessageBox, where
    // Escape counts as Cancel. Callers that test for Cancel alone miss this case.
    QTest::newRow("question, Escape")
        << 0 << okCancel << int(QMessageBox::Cancel) << "Escape" << both << "cancelBtn" << 0;
    QTest::newRow("warning, single OK")
        << 2 << QMessageBox::StandardButtons(QMessageBox::Ok) << int(QMessageBox::Ok) << "okBtn"
        << QStringList{"okBtn"} << "okBtn" << 0x400;
    // The caption's close button also returns 0, not the single OK button's value.
    QTest::newRow("warning, caption close")
        << 2 << QMessageBox::StandardButtons(QMessageBox::Ok) << int(QMessageBox::Ok) << "m_closeButton"
        << QStringList{"okBtn"} << "okBtn" << 0;
    QTest::newRow("information, reload")
        << 1 << (QMessageBox::Ok | QMessageBox::RestoreDefaults) << int(QMessageBox::Ok) << "relpadBtn"
        << QStringList{"okBtn", "relpadBtn"} << "okBtn" << 0x8000000;
    // The flags are combined in another order than the one expected on screen, as a set of flags
    // has no order: the row is OK, Cancel, reload. With NoButton as the default, no button is
    // marked.
    QTest::newRow("all three, in order")
        << 1 << (QMessageBox::RestoreDefaults | QMessageBox::Cancel | QMessageBox::Ok)
        << int(QMessageBox::NoButton) << "cancelBtn" << QStringList{"okBtn", "cancelBtn", "relpadBtn"} << ""
        << 0x400000;
    QTest::newRow("default not shown leaves none")
        << 3 << QMessageBox::StandardButtons(QMessageBox::Ok) << int(QMessageBox::Cancel) << "okBtn"
        << QStringList{"okBtn"} << "" << 0x400;
    // Yes and No have no button in this box, so there is nothing to click and Escape is the way
    // out.
    QTest::newRow("unknown buttons: none shown")
        << 0 << (QMessageBox::Yes | QMessageBox::No) << int(QMessageBox::Yes) << "Escape" << QStringList{}
        << "" << 0;
}

void TestMessageBox::buttonsAndResults()
{
    QFETCH(int, variant);
    QFETCH(QMessageBox::StandardButtons, buttons);
    QFETCH(int, defaultButton);
    QFETCH(QString, answer);
    QFETCH(QStringList, shown);
    QFETCH(QString, shownDefault);
    QFETCH(int, result);

    Seen seen;
    VloModalAnswer::Action act = VloModalAnswer::clickButton(answer);
    // The two key names replace the click action built above, so they are not searched for as
    // buttons.
    if (answer == "Escape")
        act = VloModalAnswer::pressKey(Qt::Key_Escape);
    else if (answer == "Return")
        act = VloModalAnswer::pressKey(Qt::Key_Return);
    // The lambda writes to seen by reference, so seen is declared first and outlives the answerer.
    // The answerer in turn must exist before the next call, which blocks.
    VloModalAnswer answerer(VloModalAnswer::inspectThen([&](QWidget* box) { seen = look(box); }, act));

    const QMessageBox::StandardButton got =
        runner(variant)("Title", "Some text", buttons, QMessageBox::StandardButton(defaultButton), nullptr);
    QVERIFY2(answerer.done(), qPrintable(answerer.failure()));
    QCOMPARE(answerer.windowClass(), QString("Dialog")); // CVloMessagebox has no meta-object of its own
    QCOMPARE(int(got), result);
    QCOMPARE(seen.buttons, shown);
    QCOMPARE(seen.defaultButton, shownDefault);
    QVERIFY(seen.allSensitive);
    QCOMPARE(seen.title, QString("Title"));
    // No translator is installed during this test, so the buttons show their source texts.
    for (int i = 0; i < seen.buttons.size(); ++i) {
        const QString expected = seen.buttons[i] == "okBtn"       ? "Ok"
                                 : seen.buttons[i] == "cancelBtn" ? "Cancel"
                                                                  : "reload";
        QCOMPARE(seen.texts[i], expected);
    }
}

void TestMessageBox::layoutOfTheBox_data()
{
    QTest::addColumn<int>("variant");
    QTest::addColumn<bool>("icon");
    QTest::addColumn<int>("textX");
    // With the icon at x 20 and 40 wide, a text at 70 leaves a gap of 10 between the two.
    QTest::newRow("question") << 0 << true << 70;
    QTest::newRow("information") << 1 << true << 70;
    QTest::newRow("warning") << 2 << true << 70;
    // No icon: the text starts at the row's left margin.
    QTest::newRow("convertask") << 3 << false << 20;
}

void TestMessageBox::layoutOfTheBox()
{
    QFETCH(int, variant);
    QFETCH(bool, icon);
    QFETCH(int, textX);
    Seen seen;
    VloModalAnswer answerer(VloModalAnswer::inspectThen([&](QWidget* box) { seen = look(box); },
                                                        VloModalAnswer::clickButton("okBtn")));
    runner(variant)("T", "Text", QMessageBox::Ok, QMessageBox::Ok, nullptr);
    QVERIFY2(answerer.done(), qPrintable(answerer.failure()));
    QCOMPARE(seen.size, QSize(400, 160));
    QCOMPARE(seen.iconShown, icon);
    if (icon) {
        QCOMPARE(seen.icon.size(), QSize(40, 40));
        QCOMPARE(seen.icon.x(), 20);
    }
    QCOMPARE(seen.text.x(), textX);
}

void TestMessageBox::longTextWraps()
{
    const QString text = QString("A long message that needs more than one line. ").repeated(3);
    Seen seen;
    VloModalAnswer answerer(VloModalAnswer::inspectThen([&](QWidget* box) { seen = look(box); },
                                                        VloModalAnswer::clickButton("okBtn")));
    CVloMessagebox::information("T", text, QMessageBox::Ok, QMessageBox::Ok, nullptr);
    QVERIFY2(answerer.done(), qPrintable(answerer.failure()));
    QVERIFY(seen.wordWrap);
    QCOMPARE(seen.size, QSize(400, 160));
    // The limit works out at 371, so the label's last pixel column may be at most 370.
    QVERIFY(seen.text.right() < 400 - 10 - 20 + 1);
    // The wordWrap flag alone does not prove that the text was wrapped; a label at least two lines
    // high does.
    QVERIFY2(seen.text.height() >= 2 * seen.textLineHeight, qPrintable(QString::number(seen.text.height())));
}

void TestMessageBox::shadowAroundTheBox()
{
    // The box is not run here, so no answerer is needed: grab() lays out and renders a widget that
    // has not been shown.
    CVloMessagebox box(0, "T", "Text", QMessageBox::Ok, QMessageBox::Ok, nullptr);
    QCOMPARE(box.windowFlags(), Qt::Dialog | Qt::FramelessWindowHint);
    QVERIFY(box.testAttribute(Qt::WA_TranslucentBackground));
    const QImage image = box.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const int ramp[10] = {0, 0, 0, 0, 2, 7, 14, 23, 34, 48};
    // Samples the left edge at half height and the bottom edge at half width; 159 is the last row
    // of the 160 high box.
    for (int d = 0; d < 10; ++d) {
        QCOMPARE(qAlpha(image.pixel(d, 80)), ramp[d]);
        QCOMPARE(qAlpha(image.pixel(200, 159 - d)), ramp[d]);
    }
    // Inside the margins the content is opaque: the caption bar and the white middle.
    QCOMPARE(qAlpha(image.pixel(200, 30)), 255);
    // The short text starts at x 70 and ends well before 200, so this pixel shows plain
    // background.
    QCOMPARE(image.pixelColor(200, 80), QColor(Qt::white));
}

void TestMessageBox::chineseTexts()
{
    QTranslator translator;
    QVERIFY(translator.load(":/translations/Vlo_WidgetBase_zh_CN.qm"));
    qApp->installTranslator(&translator);
    QString title;
    Seen seen;
    // The button is named by its translated text, so the answer fails if the translation is not in
    // use.
    VloModalAnswer answerer(VloModalAnswer::inspectThen(
        [&](QWidget* box) {
            seen = look(box);
            // This is the window's own title, which is translated, and not the caption label that
            // look() reads, which shows the caller's title.
            title = box->windowTitle();
        },
        VloModalAnswer::clickButton("确定")));
    const auto got = CVloMessagebox::question(
        "T", "Text", QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::RestoreDefaults, QMessageBox::Ok,
        nullptr);
    // Taken out as soon as the box has closed, so that later tests see the source texts again.
    qApp->removeTranslator(&translator);
    QVERIFY2(answerer.done(), qPrintable(answerer.failure()));
    QCOMPARE(int(got), 0x400);
    QCOMPARE(seen.texts, (QStringList{"确定", "取消", "重新加载"}));
    QCOMPARE(title, QString("提示"));
}

void TestMessageBox::boxWithAParentIsAWindowOfItsOwn()
{
    QWidget owner;
    owner.resize(600, 400);
    owner.show();
    bool window = false;
    bool modal = false;
    QWidget* parent = nullptr;
    VloModalAnswer answerer(VloModalAnswer::inspectThen(
        [&](QWidget* box) {
            // These three values are read inside exec(), because the box is no longer available
            // once the static function has returned.
            window = box->isWindow();
            modal = box->isModal();
            parent = box->parentWidget();
        },
        VloModalAnswer::clickButton("okBtn")));
    QCOMPARE(int(CVloMessagebox::warning("T", "Text", QMessageBox::Ok, QMessageBox::Ok, &owner)), 0x400);
    QVERIFY2(answerer.done(), qPrintable(answerer.failure()));
    // A widget with a parent is normally embedded in it; the dialog flag makes the box a window of
    // its own while the parent link remains.
    QVERIFY(window);
    QVERIFY(modal);
    QCOMPARE(parent, &owner);
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
