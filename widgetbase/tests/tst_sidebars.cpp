/*
 * Drives the two side bars without showing them, by clicking their buttons and firing the
 * recording timer by hand, then reads back labels, icons and signal counts. LeftBarParts digs the
 * recording bar's children out of the object tree, so the tests depend on object names and nesting
 * as well as on the public signals. Each test builds its own bar, so no clock or pause state
 * carries over between them.
 */
#include "ToolBarButton.h"
#include "VloLeftBar.h"
#include "VloRightBar.h"

#include <QLabel>
#include <QTimer>
#include <QtTest>

// The recording bar's clock and states, and the interaction bar's buttons.
class TestSideBars : public QObject
{
    Q_OBJECT
private slots:
    void newBarShowsTheStartButtonOnly();
    void pauseAndContinueFreezeTheClock();
    void stopWhilePausedThenStartAgain();
    void clockFormat_data();
    void clockFormat();
    void rightBar();
};

namespace {

struct LeftBarParts
{
    // The label is sought among direct children only, because the ToolBarButtons hold labels of
    // their own deeper in the tree. A part that is not found stays null, which the first test
    // checks before using any of them.
    explicit LeftBarParts(VloLeftBar& bar)
        : label(bar.findChild<QLabel*>(QString(), Qt::FindDirectChildrenOnly)),
          start(bar.findChild<ToolBarButton*>("pushButtonStart")),
          stop(bar.findChild<ToolBarButton*>("pushButtonPause")), timer(bar.findChild<QTimer*>())
    {
    }
    // One timeout of the bar's one-second timer.
    void tick(int times = 1)
    {
        // Invoking the signal by name runs the directly connected slots before returning, so
        // seconds of recording pass without waiting for the real interval.
        for (int i = 0; i < times; ++i)
            QMetaObject::invokeMethod(timer, "timeout");
    }
    QLabel* label;
    ToolBarButton* start;
    // The child named pushButtonPause is the one that reads "Stop". Pausing and continuing go
    // through pushButtonStart, whose text changes.
    ToolBarButton* stop;
    QTimer* timer;
};

bool sameImage(ToolBarButton* button, const QString& path)
{
    // Compares pixels, since two pixmaps loaded separately from one path are distinct objects.
    const QPixmap shown = button->findChild<QLabel*>("m_imageLabel")->pixmap(Qt::ReturnByValue);
    return shown.toImage() == QPixmap(path).toImage();
}

} // namespace

void TestSideBars::newBarShowsTheStartButtonOnly()
{
    VloLeftBar bar;
    LeftBarParts p(bar);
    QVERIFY(p.label && p.start && p.stop && p.timer);
    // The bar itself is never shown, so isVisible() would be false for every child. isHidden()
    // reports just what the bar hid explicitly.
    QVERIFY(p.label->isHidden());
    QVERIFY(p.stop->isHidden());
    QVERIFY(!p.start->isHidden());
    QCOMPARE(p.start->buttonText(), QString("Start"));
    QCOMPARE(p.stop->buttonText(), QString("Stop"));
    QVERIFY(sameImage(p.start, ":/images/icon_record.png"));
    QVERIFY(sameImage(p.stop, ":/images/icon_record_complete.png"));

    QSignalSpy started(&bar, &VloLeftBar::sigClickedStart);
    p.start->click();
    QCOMPARE(started.count(), 1);
    QVERIFY(!p.label->isHidden());
    QVERIFY(!p.stop->isHidden());
    QCOMPARE(p.label->text(), QString("00:00:00"));
    QCOMPARE(p.start->buttonText(), QString("Pause"));
    QVERIFY(sameImage(p.start, ":/images/icon_pause.png"));
    QVERIFY(p.timer->isActive());
    QCOMPARE(p.timer->interval(), 1000);
}

void TestSideBars::pauseAndContinueFreezeTheClock()
{
    VloLeftBar bar;
    LeftBarParts p(bar);
    QSignalSpy paused(&bar, &VloLeftBar::sigClickedPause);
    QSignalSpy resumed(&bar, &VloLeftBar::sigClickedResume);
    p.start->click();
    p.tick(3);
    p.start->click(); // Pause
    QCOMPARE(paused.count(), 1);
    QCOMPARE(p.start->buttonText(), QString("Continue"));
    QVERIFY(sameImage(p.start, ":/images/icon_record.png"));
    QVERIFY(p.timer->isActive()); // the timer runs on, the clock does not
    // Two timeouts during the pause must not count: the label stays at 3 seconds, and the single
    // tick after Continue makes it 4, not 6.
    p.tick(2);
    QCOMPARE(p.label->text(), QString("00:00:03"));
    p.start->click(); // Continue
    QCOMPARE(resumed.count(), 1);
    QCOMPARE(p.start->buttonText(), QString("Pause"));
    p.tick();
    QCOMPARE(p.label->text(), QString("00:00:04"));
}

void TestSideBars::stopWhilePausedThenStartAgain()
{
    VloLeftBar bar;
    LeftBarParts p(bar);
    QSignalSpy stopped(&bar, &VloLeftBar::sigClickedStop);
    QSignalSpy started(&bar, &VloLeftBar::sigClickedStart);
    p.start->click();
    p.tick(5);
    p.start->click(); // Pause
    p.stop->click();
    QCOMPARE(stopped.count(), 1);
    // Unlike a pause, which leaves the timer active, stopping ends it.
    QVERIFY(!p.timer->isActive());
    QVERIFY(p.label->isHidden());
    QVERIFY(p.stop->isHidden());
    QCOMPARE(p.start->buttonText(), QString("Start"));
    QVERIFY(sameImage(p.start, ":/images/icon_record.png"));

    p.start->click();
    // The spy has counted since the first click, so 2 means that this click reported a fresh start
    // and not a resume.
    QCOMPARE(started.count(), 2);
    QCOMPARE(p.label->text(), QString("00:00:00"));
    p.tick(2);
    QCOMPARE(p.label->text(), QString("00:00:02")); // running, not paused
}

void TestSideBars::clockFormat_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("shown");
    QTest::newRow("59 s") << 59 << "00:00:59";
    QTest::newRow("one minute") << 60 << "00:01:00";
    QTest::newRow("59:59") << 3599 << "00:59:59";
    QTest::newRow("hour rollover") << 3600 << "01:00:00";
    QTest::newRow("1:01:01") << 3661 << "01:01:01";
    // Hours neither wrap at 24 nor stay at two digits: 360000 / 3600 = 100.
    QTest::newRow("100 hours") << 360000 << "100:00:00";
}

void TestSideBars::clockFormat()
{
    QFETCH(int, seconds);
    QFETCH(QString, shown);
    VloLeftBar bar;
    LeftBarParts p(bar);
    p.start->click();
    // One timeout per second of the row, so the last row fires 360000 of them and also covers each
    // carry on the way.
    p.tick(seconds);
    QCOMPARE(p.label->text(), shown);
}

void TestSideBars::rightBar()
{
    VloRightBar bar;
    QList<ToolBarButton*> buttons = bar.findChildren<ToolBarButton*>();
    QCOMPARE(buttons.size(), 4);
    auto* write = bar.findChild<ToolBarButton*>("pushButtonWrite");
    auto* vote = bar.findChild<ToolBarButton*>("pushButtonVote");
    QVERIFY(write && vote);
    QStringList shown;
    for (ToolBarButton* b : buttons) {
        if (!b->isHidden())
            shown << b->buttonText();
    }
    // The list follows the order in which findChildren() meets the buttons, so Write has to come
    // before Vote in the bar's child list.
    QCOMPARE(shown, (QStringList{"Write", "Vote"}));
    QVERIFY(sameImage(write, ":/images/icon_lianxiti.png"));
    QVERIFY(sameImage(vote, ":/images/icon_xuanzeti.png"));

    QSignalSpy w(&bar, &VloRightBar::sigClickedWrite);
    QSignalSpy v(&bar, &VloRightBar::sigClickedVote);
    QSignalSpy r(&bar, &VloRightBar::sigClickedRand);
    QSignalSpy t(&bar, &VloRightBar::sigClickedTimer);
    write->click();
    QCOMPARE(w.count(), 1);
    QCOMPARE(v.count() + r.count() + t.count(), 0);
    vote->click();
    QCOMPARE(v.count(), 1);
    // The hidden buttons still report, should the program show them.
    for (ToolBarButton* b : buttons) {
        // These two are picked by their text. click() works on a hidden button as long as it is
        // enabled.
        if (b->buttonText() == "Rand")
            b->click();
        if (b->buttonText() == "Timer")
            b->click();
    }
    QCOMPARE(r.count(), 1);
    QCOMPARE(t.count(), 1);
}

QTEST_MAIN(TestSideBars)
#include "tst_sidebars.moc"
