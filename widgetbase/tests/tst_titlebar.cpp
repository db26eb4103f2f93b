/*
 * Builds a TitleBar on a fresh frameless window for each case, feeds it clicks and hand-made mouse
 * events, and compares the window's geometry, its "isMaximized" property and the visibility of the
 * bar's parts. init() creates the window, makeBar() puts the bar on it with the flags under test,
 * and cleanup() deletes both, so a test must call makeBar() before send() or part(). Expected
 * geometries derive from the primary screen and from m_normal, which keeps the tests independent
 * of the screen size.
 */
#include "TitleBar.h"
#include "ToolBarButton.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <QtTest>

// The caption bar on a plain top-level window: flags, maximise and restore, snapping to the
// available area's edges, the drag guard, disabled moves; and the image-over-text button.
class TestTitleBar : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void flagsShowTheirParts_data();
    void flagsShowTheirParts();
    void maximiseButtonHiddenWhileMaximised();
    void backupAndUploadButtons();
    void maximiseAndRestore();
    void releaseSnaps_data();
    void releaseSnaps();
    void dragMovesByTheMouseMovement();
    void dragRefusedWhenTheBarWouldLeaveEveryScreen();
    void dragWhileMaximisedRestoresUnderTheCursor();
    void disabledMovesChangeNothing();
    void doubleClick();
    void resizingAMaximisedWindowClearsTheState();
    void buttonPositions();
    void toolBarButton_data();
    void toolBarButton();

private:
    TitleBar* makeBar(int flags);
    void send(QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button = Qt::LeftButton);
    // Returns null when no child has that name, and needs a bar made by makeBar().
    QWidget* part(const char* name) const { return m_bar->findChild<QWidget*>(name); }

    // Owns the bar once makeBar() has put it into the layout, so deleting the window deletes the
    // bar too.
    QWidget* m_window = nullptr;
    TitleBar* m_bar = nullptr;
    // The geometry each window starts with, and the one a restore is expected to bring back.
    QRect m_normal{50, 50, 400, 300};
};

static QRect maximisedArea()
{
    // A maximised window reaches one pixel past the available area on each side. An area of 800 x
    // 600 at (0, 0) gives 802 x 602 at (-1, -1).
    return QGuiApplication::primaryScreen()->availableGeometry().adjusted(-1, -1, 1, 1);
}

// QtTest runs this before each test function and each data row, and cleanup() afterwards. Some
// tests call the pair themselves to start again with other flags.
void TestTitleBar::init()
{
    // Frameless like every window the bar manages: frame position and geometry coincide.
    m_window = new QWidget(nullptr, Qt::FramelessWindowHint);
    m_window->setGeometry(m_normal);
}

void TestTitleBar::cleanup()
{
    delete m_window;
    m_window = nullptr;
    m_bar = nullptr;
}

// Call it once per window, because a widget accepts only one layout. The zero margins and the
// stretch below keep the bar at the window's top-left corner, so a point in the bar has the same
// coordinates in the window. An unexposed window only produces a warning, since QVERIFY would
// return without a value, which this function cannot do.
TitleBar* TestTitleBar::makeBar(int flags)
{
    m_bar = new TitleBar(*m_window, TitleBar::TitleBarFlag(flags), 0);
    auto* layout = new QVBoxLayout(m_window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_bar);
    layout->addStretch();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        qWarning("window not exposed");
    return m_bar;
}

// Hands the event straight to the bar and returns once it is handled. The window system is not
// involved, so the local and global points are taken as given and need not agree.
void TestTitleBar::send(QEvent::Type type, QPoint local, QPoint global, Qt::MouseButton button)
{
    // Mirrors real mouse events: a release no longer lists its button among those held, while a
    // move names no button of its own but still lists the held one.
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent event(type, local, global, type == QEvent::MouseMove ? Qt::NoButton : button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(m_bar, &event);
}

void TestTitleBar::flagsShowTheirParts_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<int>("separators");
    const QString bk = "m_pResBtnBk"; // always shown
    // Flags add up: 34 is 2 for the left title plus 32 for the close button.
    QTest::newRow("dialog: left title and close")
        << 34 << QStringList{"leftTitleLabel", "m_closeButton", bk} << 0;
    QTest::newRow("logo") << 1 << QStringList{"logo", bk} << 0;
    QTest::newRow("middle title") << 4 << QStringList{"middleTitleLabel", bk} << 0;
    QTest::newRow("maximise") << 8 << QStringList{"m_maximizeButton", bk} << 0;
    QTest::newRow("minimise") << 16 << QStringList{"m_minimizeButton", bk} << 0;
    QTest::newRow("cut image") << 64 << QStringList{"m_cutImageBtn", bk} << 0;
    // Each of the three document buttons brings one separator with it, hence 3 in the row with
    // every bit.
    QTest::newRow("PPT") << 128 << QStringList{"m_pptBtn", bk} << 1;
    QTest::newRow("PDF") << 256 << QStringList{"m_pdfBtn", bk} << 1;
    QTest::newRow("Word") << 512 << QStringList{"m_wordBtn", bk} << 1;
    QTest::newRow("upload resource") << 2048 << QStringList{"m_insertBtn", bk} << 0;
    QTest::newRow("backup bit shows nothing") << 4096 << QStringList{bk} << 0;
    // 0x1FFF sets the bits from 1 to 4096. m_restoreButton and m_backBtn are still not expected:
    // the first appears while the window is maximised, the second through showorhidebackupbtn().
    QTest::newRow("every bit") << 0x1FFF
                               << QStringList{"logo",
                                              "leftTitleLabel",
                                              "middleTitleLabel",
                                              "m_maximizeButton",
                                              "m_minimizeButton",
                                              "m_closeButton",
                                              "m_cutImageBtn",
                                              "m_pptBtn",
                                              "m_pdfBtn",
                                              "m_wordBtn",
                                              "m_insertBtn",
                                              bk}
                               << 3;
}

void TestTitleBar::flagsShowTheirParts()
{
    QFETCH(int, flags);
    QFETCH(QStringList, shown);
    QFETCH(int, separators);
    makeBar(flags);
    const QStringList parts{"logo",
                            "leftTitleLabel",
                            "middleTitleLabel",
                            "m_cutImageBtn",
                            "m_pptBtn",
                            "m_pdfBtn",
                            "m_wordBtn",
                            "m_insertBtn",
                            "m_backBtn",
                            "m_pResBtnBk",
                            "m_minimizeButton",
                            "m_maximizeButton",
                            "m_restoreButton",
                            "m_closeButton"};
    for (const QString& name : parts) {
        QWidget* w = part(qPrintable(name));
        QVERIFY2(w, qPrintable(name));
        // isVisible() also depends on the parents, which works here because makeBar() has shown
        // the window.
        QVERIFY2(w->isVisible() == shown.contains(name), qPrintable(name));
    }
    int visibleSeparators = 0;
    for (QssWidget* s : m_bar->findChildren<QssWidget*>("TitleBarSeparator"))
        visibleSeparators += s->isVisible();
    QCOMPARE(visibleSeparators, separators);
    // The same through setTitleBarFlag on a bar built with other flags.
    m_bar->setTitleBarFlag(TitleBar::TitleBarFlag(0));
    // Going through 0 first means this call has to bring the parts back, not merely leave them as
    // the constructor set them.
    m_bar->setTitleBarFlag(TitleBar::TitleBarFlag(flags));
    for (const QString& name : parts)
        QVERIFY2(part(qPrintable(name))->isVisible() == shown.contains(name), qPrintable(name));
    QCOMPARE(m_window->property("isMaximized"), QVariant(false));
}

void TestTitleBar::maximiseButtonHiddenWhileMaximised()
{
    makeBar(8 | 32);
    m_bar->showMaximized();
    QVERIFY(!part("m_maximizeButton")->isVisible());
    QVERIFY(part("m_restoreButton")->isVisible());
    // Applying the flags again while maximised must not bring back the maximise button, although
    // bit 8 asks for it.
    m_bar->setTitleBarFlag(TitleBar::TitleBarFlag(8 | 32));
    QVERIFY(!part("m_maximizeButton")->isVisible());
    m_bar->showNormal();
    QVERIFY(part("m_maximizeButton")->isVisible());
    QVERIFY(!part("m_restoreButton")->isVisible());

    // A window whose flags offer no maximise button does not get one back on restore.
    cleanup();
    init();
    // 34 lacks bit 8, so showNormal() has to consult the flags before it shows the button again.
    makeBar(34);
    m_bar->showMaximized();
    m_bar->showNormal();
    QVERIFY(!part("m_maximizeButton")->isVisible());
}

void TestTitleBar::backupAndUploadButtons()
{
    makeBar(128 | 2048 | 4096);
    QVERIFY(!part("m_backBtn")->isVisible());
    // Bit 4096 alone leaves the backup button hidden, so it takes this explicit call to show it.
    m_bar->showorhidebackupbtn(true);
    m_bar->showorhideuploadbtn(false);
    QVERIFY(part("m_backBtn")->isVisible());
    QVERIFY(!part("m_insertBtn")->isVisible());

    QSignalSpy ppt(m_bar, &TitleBar::sigPptBtnClicked);
    QSignalSpy backup(m_bar, &TitleBar::sigBackupClicked);
    static_cast<QPushButton*>(part("m_backBtn"))->click();
    QCOMPARE(backup.count(), 1);
    static_cast<QPushButton*>(part("m_pptBtn"))->click();
    QCOMPARE(ppt.count(), 1);
    // Clicking a document button undoes the two calls above: backup disappears and upload returns.
    QVERIFY(!part("m_backBtn")->isVisible());
    QVERIFY(part("m_insertBtn")->isVisible());
    // The document buttons are exclusive; cut image starts checked.
    QVERIFY(static_cast<QPushButton*>(part("m_pptBtn"))->isChecked());
    QVERIFY(!static_cast<QPushButton*>(part("m_cutImageBtn"))->isChecked());

    QSignalSpy upload(m_bar, &TitleBar::sigUploadResClicked);
    static_cast<QPushButton*>(part("m_insertBtn"))->click();
    QCOMPARE(upload.count(), 1);
}

void TestTitleBar::maximiseAndRestore()
{
    makeBar(8 | 16 | 32);
    QVERIFY(!m_bar->isMaximized());
    static_cast<QPushButton*>(part("m_maximizeButton"))->click();
    // The geometry, isMaximized() and the window's dynamic property have to change together, here
    // and on restore.
    QCOMPARE(m_window->geometry(), maximisedArea());
    QVERIFY(m_bar->isMaximized());
    QCOMPARE(m_window->property("isMaximized"), QVariant(true));

    static_cast<QPushButton*>(part("m_restoreButton"))->click();
    QCOMPARE(m_window->geometry(), m_normal);
    QVERIFY(!m_bar->isMaximized());
    QCOMPARE(m_window->property("isMaximized"), QVariant(false));

    // The close button closes the window.
    static_cast<QPushButton*>(part("m_closeButton"))->click();
    QVERIFY(!m_window->isVisible());
}

void TestTitleBar::releaseSnaps_data()
{
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<QRect>("expected");
    // Spans all screens of the virtual desktop, so the left and right rows release at its
    // outermost columns, while the resulting geometry comes from the primary screen.
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QRect r = maximisedArea();
    const int w = m_normal.width();
    QTest::newRow("top edge maximises") << QPoint(300, 0) << r;
    // Keeps the window's width and takes the maximised height. With an available width of 800 from
    // x = 0, the maximised area starts at -1 and is 802 wide, so x = -1 + 802 - 400 = 401 and the
    // last column is 800.
    QTest::newRow("right edge: right side, own width")
        << QPoint(desktop.right(), 300) << QRect(r.left() + r.width() - w, r.top(), w, r.height());
    QTest::newRow("left edge: left side, own width")
        << QPoint(desktop.left(), 300) << QRect(r.left(), r.top(), w, r.height());
    QTest::newRow("anywhere else") << QPoint(300, 300) << m_normal;
}

void TestTitleBar::releaseSnaps()
{
    QFETCH(QPoint, releaseAt);
    QFETCH(QRect, expected);
    // These flags offer no maximise button, yet releasing at the top edge is still expected to
    // maximise.
    makeBar(34);
    send(QEvent::MouseButtonPress, QPoint(100, 20), m_bar->mapToGlobal(QPoint(100, 20)));
    // No move is sent between press and release, so the release position alone decides the snap.
    send(QEvent::MouseButtonRelease, m_bar->mapFromGlobal(releaseAt), releaseAt);
    QCOMPARE(m_window->geometry(), expected);

    // The release ended the drag: a move without a new press does nothing.
    const QRect after = m_window->geometry();
    send(QEvent::MouseMove, QPoint(150, 60), m_bar->mapToGlobal(QPoint(150, 60)));
    QCOMPARE(m_window->geometry(), after);
}

void TestTitleBar::dragMovesByTheMouseMovement()
{
    makeBar(34);
    QSignalSpy pressed(m_bar, &TitleBar::sigtest);
    const QPoint start = m_bar->mapToGlobal(QPoint(100, 20));
    send(QEvent::MouseButtonPress, QPoint(100, 20), start);
    QCOMPARE(pressed.count(), 1);
    // The global point moves by (30, 40), taking the window from (50, 50) to (80, 90).
    send(QEvent::MouseMove, QPoint(130, 60), start + QPoint(30, 40));
    QCOMPARE(m_window->pos(), m_normal.topLeft() + QPoint(30, 40));
    // The next move counts from the last accepted one.
    send(QEvent::MouseMove, QPoint(100, 20), start + QPoint(20, 50));
    // From (80, 90) the step is (-10, 10), which gives (70, 100). The local point equals that of
    // the press, so the movement has to come from the global positions.
    QCOMPARE(m_window->pos(), m_normal.topLeft() + QPoint(20, 50));
    send(QEvent::MouseButtonRelease, QPoint(100, 20), start + QPoint(20, 50));
}

void TestTitleBar::dragRefusedWhenTheBarWouldLeaveEveryScreen()
{
    makeBar(34);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QPoint start = m_bar->mapToGlobal(QPoint(100, 20));
    send(QEvent::MouseButtonPress, QPoint(100, 20), start);
    // 81 pixels below the new top edge would lie below every screen.
    const int down = screen.bottom() - m_normal.top() - 80;
    // On a screen 800 pixels high, bottom() is 799 and down is 799 - 50 - 80 = 669. The top edge
    // would go to 719 and the guard point to 719 + 81 = 800, one row past the screen, so the
    // window stays.
    send(QEvent::MouseMove, QPoint(100, 20), start + QPoint(0, down));
    QCOMPARE(m_window->pos(), m_normal.topLeft());
    // One pixel less and the guard point is still on the screen.
    send(QEvent::MouseMove, QPoint(100, 20), start + QPoint(0, down - 1));
    // The refused move did not become the new reference: this position is still counted from the
    // press. In the same example the guard point lands on 799, the last row.
    QCOMPARE(m_window->pos(), m_normal.topLeft() + QPoint(0, down - 1));
    // Far to the left both guard points are off every screen.
    const QPoint now = start + QPoint(0, down - 1);
    send(QEvent::MouseMove, QPoint(100, 20), now - QPoint(screen.width() + m_normal.width(), 0));
    // A refusal keeps the last accepted position and does not send the window back to where the
    // drag began.
    QCOMPARE(m_window->pos(), m_normal.topLeft() + QPoint(0, down - 1));
}

void TestTitleBar::dragWhileMaximisedRestoresUnderTheCursor()
{
    makeBar(8 | 32);
    m_bar->showMaximized();
    const QPoint local(100, 20);
    const QPoint global = m_bar->mapToGlobal(local);
    send(QEvent::MouseButtonPress, local, global);
    send(QEvent::MouseMove, local, global + QPoint(5, 5));
    QCOMPARE(m_window->size(), m_normal.size());
    // The pressed point of the bar stays under the cursor. If the maximised window sits at (-1,
    // -1), the press is at (99, 19) and the move at (104, 24), so the restored window goes to (4,
    // 4).
    QCOMPARE(m_window->pos(), global + QPoint(5, 5) - local);
    QCOMPARE(m_window->property("isMaximized"), QVariant(false));
}

// setModifyFlag(false) has to block presses, drags, snapping and double clicks, and direct calls
// to showMaximized() as well.
void TestTitleBar::disabledMovesChangeNothing()
{
    makeBar(8 | 32);
    m_bar->setModifyFlag(false);
    QSignalSpy pressed(m_bar, &TitleBar::sigtest);
    const QPoint start = m_bar->mapToGlobal(QPoint(100, 20));
    send(QEvent::MouseButtonPress, QPoint(100, 20), start);
    send(QEvent::MouseMove, QPoint(130, 60), start + QPoint(30, 40));
    // Released at y = 0, where an enabled bar would maximise the window.
    send(QEvent::MouseButtonRelease, QPoint(130, 60), QPoint(300, 0));
    send(QEvent::MouseButtonDblClick, QPoint(100, 20), start);
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(m_window->geometry(), m_normal);
    m_bar->showMaximized();
    QCOMPARE(m_window->geometry(), m_normal);
    QCOMPARE(m_window->property("isMaximized"), QVariant(false));
}

void TestTitleBar::doubleClick()
{
    makeBar(8 | 32);
    const QPoint local(100, 20);
    m_bar->enableMaxBtn(false);
    QVERIFY(!part("m_maximizeButton")->isEnabled());
    // Disabling the maximise button also disables the double click that stands for it.
    send(QEvent::MouseButtonDblClick, local, m_bar->mapToGlobal(local));
    QCOMPARE(m_window->geometry(), m_normal);

    m_bar->enableMaxBtn(true);
    send(QEvent::MouseButtonDblClick, local, m_bar->mapToGlobal(local));
    QCOMPARE(m_window->geometry(), maximisedArea());
    // The same gesture restores when the window is already maximised.
    send(QEvent::MouseButtonDblClick, local, m_bar->mapToGlobal(local));
    QCOMPARE(m_window->geometry(), m_normal);

    // Without maximise and restore buttons a double click does nothing.
    cleanup();
    init();
    makeBar(34);
    send(QEvent::MouseButtonDblClick, local, m_bar->mapToGlobal(local));
    QCOMPARE(m_window->geometry(), m_normal);
}

void TestTitleBar::resizingAMaximisedWindowClearsTheState()
{
    makeBar(8 | 32);
    m_bar->showMaximized();
    QCOMPARE(m_window->property("isMaximized"), QVariant(true));
    // The resize comes from outside the bar, which has to notice it and drop the maximised state
    // along with its button.
    m_window->resize(500, 200);
    QCOMPARE(m_window->property("isMaximized"), QVariant(false));
    QVERIFY(part("m_maximizeButton")->isVisible());
    QVERIFY(!part("m_restoreButton")->isVisible());
    // The new size is what a later restore returns to.
    m_bar->showMaximized();
    m_bar->showNormal();
    // Had the bar kept the geometry saved by the first maximise, this would be 400 x 300 again.
    QCOMPARE(m_window->size(), QSize(500, 200));
}

void TestTitleBar::buttonPositions()
{
    makeBar(64 | 128 | 256 | 512);
    QSignalSpy resized(m_bar, &TitleBar::sigResizeEvent);
    m_window->resize(900, 300);
    // The spy was created after the window was shown, so it counts only resizes from this point
    // on.
    QVERIFY(resized.count() >= 1);
    const int y = m_bar->height() - 5;
    // A page without a matching button gets x = 0. For all pages y is five pixels less than the
    // bar's height.
    QCOMPARE(m_bar->btnPos(resListViewShowPage(7)), QPoint(0, y));
    QCOMPARE(m_bar->btnPos(resListViewShowPage(0)), QPoint(part("m_cutImageBtn")->x(), y));
    QCOMPARE(m_bar->btnPos(resListViewShowPage(2)), QPoint(part("m_pptBtn")->x(), y));
    QCOMPARE(m_bar->btnPos(resListViewShowPage(3)), QPoint(part("m_pdfBtn")->x(), y));
    QCOMPARE(m_bar->btnPos(resListViewShowPage(6)), QPoint(part("m_wordBtn")->x(), y));
    // Guards the comparisons above, which would prove little if the buttons had not been laid out
    // and shared one x.
    QVERIFY(part("m_pptBtn")->x() > part("m_cutImageBtn")->x());
}

void TestTitleBar::toolBarButton_data()
{
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("sheet");
    // Only exact black gives black text. Any other colour in these rows gives white, even (1, 0,
    // 0), so the colour passed in is not itself used for the text.
    QTest::newRow("black") << QColor(Qt::black) << "color: #000000;";
    QTest::newRow("white") << QColor(Qt::white) << "color: #ffffff;";
    QTest::newRow("red") << QColor(Qt::red) << "color: #ffffff;";
    QTest::newRow("near black") << QColor(1, 0, 0) << "color: #ffffff;";
}

void TestTitleBar::toolBarButton()
{
    QFETCH(QColor, colour);
    QFETCH(QString, sheet);
    ToolBarButton button("Start", nullptr);
    auto* text = button.findChild<QLabel*>("m_textLabel");
    auto* image = button.findChild<QLabel*>("m_imageLabel");
    QVERIFY(text && image);
    QCOMPARE(button.buttonText(), QString("Start"));
    QCOMPARE(text->text(), QString("Start"));
    QCOMPARE(text->alignment(), Qt::AlignCenter);
    QCOMPARE(image->alignment(), Qt::AlignCenter);
    button.setTextColor(colour);
    QCOMPARE(text->styleSheet(), sheet);

    button.setButtonText("Pause");
    QCOMPARE(button.buttonText(), QString("Pause"));
    button.setImage(":/images/close.png");
    QVERIFY(!image->pixmap(Qt::ReturnByValue).isNull());
    // Text and picture share one QLabel, and setting text on it replaces the pixmap loaded above.
    button.setImageText("3/12");
    QCOMPARE(image->text(), QString("3/12"));

    // Still a push button: checkable and clickable.
    button.setCheckable(true);
    QSignalSpy clicked(&button, &QPushButton::clicked);
    button.click();
    QCOMPARE(clicked.count(), 1);
    // One click on a checkable button also toggles it, from unchecked to checked.
    QVERIFY(button.isChecked());
}

QTEST_MAIN(TestTitleBar)
#include "tst_titlebar.moc"
