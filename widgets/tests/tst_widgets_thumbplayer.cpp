/*
 * Steers the thumbnail panel through its public calls, its named child controls and hand-built
 * mouse events. Students and preview data live outside the panel, so init() resets them and then
 * builds a new panel, which cleanup() deletes. Timer steps are triggered directly instead of being
 * waited for. Seats count from 0 in the code and from 1 in the title, so seat 5 reads "06".
 */
#include "VloCanvasThumbWidget.h"
#include "VloPreviewInfo.h"
#include "WidgetsTestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

// m_panel is valid between init() and cleanup(), and the helpers below rely on that.
class TestCanvasThumbWidget : public QObject
{
    Q_OBJECT

    VloCanvasThumbWidget* m_panel = nullptr;

    // Takes the first timer found below the panel, so a second QTimer in there could make the
    // tests look at the wrong one.
    QTimer* timer() const { return m_panel->findChild<QTimer*>(); }
    QString tip() const { return m_panel->findChild<QLabel*>(QStringLiteral("labelTip"))->text(); }
    QPushButton* button(const char* name) const
    {
        return m_panel->findChild<QPushButton*>(QString::fromLatin1(name));
    }
    // A label without a picture yields a null image, which is how the tests recognise a missing
    // thumbnail.
    QImage shownThumb() const
    {
        return m_panel->findChild<QLabel*>(QStringLiteral("labelImage"))->pixmap(Qt::ReturnByValue).toImage();
    }
    // Emits the timeout by name, because the signal is private to QTimer. It works on a stopped
    // timer too, so stepping needs neither play mode nor waiting.
    void step() { QMetaObject::invokeMethod(timer(), "timeout"); }

    // Presses on the move handle, then moves the mouse so that the panel's top-left corner would
    // go to each of `targets` in turn.
    void drag(const QList<QPoint>& targets)
    {
        QWidget* handle = m_panel->findChild<QLabel*>(QStringLiteral("pushButtonMove"));
        // In panel coordinates, because the geometry of a direct child is relative to its parent.
        const QPoint grip = handle->geometry().center();
        // Sent to the panel itself, with a position that lies inside the handle.
        QMouseEvent press(QEvent::MouseButtonPress, grip, m_panel->mapToGlobal(grip), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_panel, &press);
        for (const QPoint& target : targets) {
            // The mouse keeps its distance to the corner: for the corner to reach (40, 50), the
            // pointer must be at (40, 50) plus the grip offset.
            const QPoint global = target + grip;
            // The local position is worked out anew for every target, since the panel may have
            // moved. A move event names no button of its own; the left one is passed as held down.
            QMouseEvent move(QEvent::MouseMove, m_panel->mapFromGlobal(global), global, Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_panel, &move);
        }
        // Mapped again after the moves, as the panel is no longer where it was pressed.
        const QPoint last = m_panel->mapToGlobal(grip);
        QMouseEvent release(QEvent::MouseButtonRelease, grip, last, Qt::LeftButton, Qt::NoButton,
                            Qt::NoModifier);
        // Ends the drag, so the next call starts from a fresh press.
        QApplication::sendEvent(m_panel, &release);
    }

private slots:
    void init();
    void cleanup();

    void startShowsSeatAndName();
    void startIgnoresSeatsOffTheWall_data();
    void startIgnoresSeatsOffTheWall();
    void playSurvivesStopAndStart();
    void timerStepsToFlaggedSeats();
    void viewButtonAsksForFullView();
    void dragKeepsPanelOnScreen();
    void dragOutsideTheHandleDoesNothing();
};

void TestCanvasThumbWidget::init()
{
    // The position in the list is the seat: Ann has 0, Lin Mei 5 and Tom 7. The empty entries are
    // seats without a student.
    useStudents({"Ann", "", "", "", "", "Lin Mei", "", "Tom"});
    VloPreviewInfo* info = VloPreviewInfo::instance();
    // The preview info is one shared instance, so images and flags left by an earlier case would
    // otherwise show up here.
    for (int seat = 0; seat < VloPreviewInfo::kSeatCount; ++seat) {
        info->m_images[seat] = QImage();
        info->m_seatFlags[seat] = false;
    }
    m_panel = new VloCanvasThumbWidget;
}

void TestCanvasThumbWidget::cleanup()
{
    // The panel has no parent that would delete it.
    delete m_panel;
    m_panel = nullptr;
}

void TestCanvasThumbWidget::startShowsSeatAndName()
{
    // The thumbnail is compared pixel by pixel below, so the label has to show it at its own size.
    QImage thumb(313, 425, QImage::Format_RGB32);
    thumb.fill(QColor("#336699"));
    VloPreviewInfo::instance()->m_images[5] = thumb;

    QVERIFY(!m_panel->isVisible());
    m_panel->start(5);
    QVERIFY(m_panel->isVisible());
    QCOMPARE(tip(), QStringLiteral("06 Lin Mei"));
    // The pixmap may come back in another format, so it is converted before the comparison.
    QCOMPARE(shownThumb().convertToFormat(QImage::Format_RGB32), thumb);
    // Showing a seat does not start the stepping; that takes the play button.
    QVERIFY(!timer()->isActive());
    // The title is not hidden under the thumbnail.
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    auto* title = m_panel->findChild<QLabel*>(QStringLiteral("labelTip"));
    QCOMPARE(title->pos(), QPoint(30, 0));
    // childAt() returns the topmost child at a point. If the picture lay over the title, it would
    // be returned instead.
    QCOMPARE(m_panel->childAt(title->geometry().center()), title);

    // A seat without a student, and one without a thumbnail.
    m_panel->start(2);
    // Without a name the seat number is used twice, with a leading zero in front and without one
    // in the name.
    QCOMPARE(tip(), QStringLiteral("03 Student3"));
    QVERIFY(shownThumb().isNull());
    // The last valid seat, which lies beyond the end of the student list.
    m_panel->start(59);
    QCOMPARE(tip(), QStringLiteral("60 Student60"));
}

void TestCanvasThumbWidget::startIgnoresSeatsOffTheWall_data()
{
    QTest::addColumn<int>("seat");
    // The nearest values on both sides of the valid range 0 to 59, and one far outside it.
    QTest::newRow("-1") << -1;
    QTest::newRow("60") << 60;
    QTest::newRow("1000") << 1000;
}

void TestCanvasThumbWidget::startIgnoresSeatsOffTheWall()
{
    QFETCH(int, seat);
    // A valid seat comes first, so an ignored call can be recognised by the title that stays.
    m_panel->start(7);
    m_panel->start(seat);
    QCOMPARE(tip(), QStringLiteral("08 Tom"));
}

void TestCanvasThumbWidget::playSurvivesStopAndStart()
{
    m_panel->start(0);
    QVERIFY(!timer()->isActive());
    button("pushButtonPlay")->click();
    QVERIFY(timer()->isActive());
    QCOMPARE(timer()->interval(), 1500);

    m_panel->stop();
    QVERIFY(!timer()->isActive());
    QVERIFY(!m_panel->isVisible());
    // stop() halts the timer but leaves the button checked, and that state makes the next start()
    // resume.
    QVERIFY(button("pushButtonPlay")->isChecked());

    m_panel->start(3);
    QVERIFY(timer()->isActive());
    QCOMPARE(timer()->interval(), 1500);
    QVERIFY(m_panel->isVisible());

    button("pushButtonPlay")->click();
    QVERIFY(!timer()->isActive());
    // With the button released, another start() shows the seat and leaves the timer off.
    m_panel->start(4);
    QVERIFY(!timer()->isActive());
}

// With seats 7 and 12 flagged the walk from seat 5 goes to 7, 12 and back to 7. Skipped seats are
// not shown in between.
void TestCanvasThumbWidget::timerStepsToFlaggedSeats()
{
    VloPreviewInfo* info = VloPreviewInfo::instance();
    QImage seven(313, 425, QImage::Format_RGB32);
    seven.fill(Qt::red);
    info->m_images[7] = seven;

    m_panel->start(5);
    // No flagged seat: the panel stays where it is.
    step();
    QCOMPARE(tip(), QStringLiteral("06 Lin Mei"));

    // Set while the panel is already showing a seat, so a step has to read the current flags and
    // not a copy taken at the start.
    info->m_seatFlags[7] = true;
    info->m_seatFlags[12] = true;
    step();
    QCOMPARE(tip(), QStringLiteral("08 Tom"));
    QCOMPARE(shownThumb().convertToFormat(QImage::Format_RGB32), seven);
    step();
    QCOMPARE(tip(), QStringLiteral("13 Student13"));
    // Seat 59 is followed by seat 0.
    step();
    QCOMPARE(tip(), QStringLiteral("08 Tom"));

    // Only the seat shown is flagged: the walk comes back to it and nothing changes.
    info->m_seatFlags[12] = false;
    step();
    QCOMPARE(tip(), QStringLiteral("08 Tom"));
}

// The panel just reports the click by a signal; the button works here although the panel was not
// started.
void TestCanvasThumbWidget::viewButtonAsksForFullView()
{
    QSignalSpy spy(m_panel, &VloCanvasThumbWidget::sigViewClicked);
    button("pushButtonView")->click();
    QCOMPARE(spy.count(), 1);
}

// The panel keeps 10 pixels from the left and top, 30 from the bottom and 10 from the right of the
// available area. The two far limits look at where the panel was before the move, so one move can
// overshoot them.
void TestCanvasThumbWidget::dragKeepsPanelOnScreen()
{
    m_panel->start(0);
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const int bottom = area.bottom() - m_panel->height() - 30;
    const int right = area.right() - m_panel->width() - 10;
    // On a smaller area the fixed positions used below could lie beyond the limits.
    QVERIFY2(bottom > 100 && right > 100, "the screen is too small for this test");

    m_panel->move(100, 100);
    // x = 3 is raised to the margin of 10, while y = 50 is kept.
    drag({QPoint(3, 50)});
    QCOMPARE(m_panel->pos(), QPoint(10, 50));
    drag({QPoint(40, -20)});
    QCOMPARE(m_panel->pos(), QPoint(40, 10));

    // From above the bottom limit the first move goes past it; the next one is held at it.
    m_panel->move(40, 40);
    drag({QPoint(40, bottom + 25), QPoint(40, bottom + 50)});
    QCOMPARE(m_panel->pos(), QPoint(40, bottom));
    m_panel->move(40, 40);
    // The same first move alone: the overshoot of 25 stays after the release, so the limit is not
    // applied there.
    drag({QPoint(40, bottom + 25)});
    QCOMPARE(m_panel->pos(), QPoint(40, bottom + 25));

    // The right edge behaves the same way.
    m_panel->move(40, 40);
    drag({QPoint(right + 5, 40), QPoint(right + 60, 40)});
    QCOMPARE(m_panel->pos(), QPoint(right, 40));

    // Moves within the limits follow the mouse.
    drag({QPoint(60, 70)});
    QCOMPARE(m_panel->pos(), QPoint(60, 70));
}

void TestCanvasThumbWidget::dragOutsideTheHandleDoesNothing()
{
    m_panel->start(0);
    QVERIFY(QTest::qWaitForWindowExposed(m_panel));
    m_panel->move(100, 100);
    // A point of the panel outside the move handle, so the press must not begin a drag.
    const QPoint inFrame(20, 20);
    QMouseEvent press(QEvent::MouseButtonPress, inFrame, m_panel->mapToGlobal(inFrame), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_panel, &press);
    // The button counts as held and the pointer travels 180 pixels both ways, so a drag begun by
    // mistake would move the panel.
    QMouseEvent move(QEvent::MouseMove, QPoint(200, 200), m_panel->mapToGlobal(QPoint(200, 200)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(m_panel, &move);
    QCOMPARE(m_panel->pos(), QPoint(100, 100));
}

QTEST_MAIN(TestCanvasThumbWidget)
#include "tst_widgets_thumbplayer.moc"
