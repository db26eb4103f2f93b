/*
 * Checks the naming, random pick, timer and answer dialogs. Controls are found by object name, so
 * those names are part of what the tests rely on. Calls that block in a modal box are preceded by
 * a VloModalAnswer, which acts while the box is open; the test then looks at the result. The timer
 * dialog is advanced by emitting its timeout directly, while the random pick is left to run on its
 * own timers.
 */
#include "VloAnswerDlg.h"
#include "VloModalAnswer.h"
#include "VloNameDlg.h"
#include "VloRandDlg.h"
#include "VloTimerDlg.h"
#include "VloWait.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <set>

namespace {

// Returns null if no child has this name; most callers use the result unchecked, so a renamed
// control stops the test.
QPushButton* button(QWidget* window, const char* name)
{
    return window->findChild<QPushButton*>(QLatin1String(name));
}

QLabel* label(QWidget* window, const char* name)
{
    return window->findChild<QLabel*>(QLatin1String(name));
}

// Several labels share one name, one per column; they come in child order, so index 1 is the
// second column.
QList<QLabel*> labels(QWidget* window, const char* name)
{
    return window->findChildren<QLabel*>(QLatin1String(name));
}

// The picked numbers that are shown, in column order.
QList<int> shownNumbers(VloRandDlg& dialog)
{
    QList<int> numbers;
    // isHidden() is used because the dialog itself may not be on screen: it reports the label's
    // own state, whereas isVisible() would be false for all of them.
    for (QLabel* name : labels(&dialog, "labelName")) {
        if (!name->isHidden())
            numbers << name->text().toInt();
    }
    return numbers;
}

} // namespace

// The cases share no members; each builds its own dialog without a parent on the stack.
class TestToolDialogs : public QObject
{
    Q_OBJECT

private slots:
    // Naming dialog.

    void nameIsSavedWithoutBlanks_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");
        // Blanks between words are removed too, not just those at the ends.
        QTest::newRow("words") << "Unit 1 dictation"
                               << "Unit1dictation";
        QTest::newRow("blanks around and tabs") << "  a\tb  "
                                                << "ab";
        // U+3000, the full-width space of Chinese text, counts as a blank.
        QTest::newRow("Chinese with a wide blank") << "第一单元\u3000听写"
                                                   << "第一单元听写";
        // Exactly the length limit, so nothing may be cut off.
        QTest::newRow("32 characters kept") << QString(32, 'x') << QString(32, 'x');
    }
    void nameIsSavedWithoutBlanks()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        VloNameDlg dialog("20261214101500", nullptr);
        // Shown without exec(), so the click returns to the test and the result can be read
        // afterwards.
        dialog.show();
        dialog.findChild<QLineEdit*>()->setText(typed);
        button(&dialog, "pushButtonSave")->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The index tells how the dialog was left: 0 for saved, 1 for cancelled or closed, 2 for
        // Retain.
        QCOMPARE(dialog.getIndex(), 0);
        QCOMPARE(dialog.getName(), name);
    }

    void nameFieldTakes32Characters()
    {
        VloNameDlg dialog("proposed", nullptr);
        auto* field = dialog.findChild<QLineEdit*>();
        QCOMPARE(field->text(), QStringLiteral("proposed"));
        field->clear();
        // Typed by keys, so the limit acts as it does for a user: the last 8 of 40 characters are
        // not taken.
        QTest::keyClicks(field, QString(40, 'y'));
        QCOMPARE(field->text(), QString(32, 'y'));
    }

    void emptyNameIsRefused_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        // Nothing remains once the blanks are removed, so this is refused like an empty name.
        QTest::newRow("blanks") << "   \t ";
    }
    void emptyNameIsRefused()
    {
        QFETCH(QString, typed);
        VloNameDlg dialog("proposed", nullptr);
        dialog.show();
        dialog.findChild<QLineEdit*>()->setText(typed);
        QString shown;
        // Must exist before the click, which does not return until the warning is closed.
        VloModalAnswer answer(VloModalAnswer::inspectThen(
            [&shown](QWidget* box) { shown = box->findChild<QLabel*>("tiplabel")->text(); },
            VloModalAnswer::clickButton("okBtn")));
        button(&dialog, "pushButtonSave")->click();
        // Checked first, because an unanswered box would leave the text empty and the next failure
        // hard to explain.
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        QCOMPARE(shown, QStringLiteral("Please input name!"));
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.getName(), QStringLiteral("proposed"));
        // The index still has the value for Cancel, so a refused save does not look like a
        // successful one.
        QCOMPARE(dialog.getIndex(), 1);
    }

    void otherWaysOutKeepTheProposedName_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("index");
        QTest::newRow("Cancel") << "pushButtonCancel" << 1;
        QTest::newRow("Retain") << "pushButtonRetain" << 2;
        QTest::newRow("caption close") << "m_closeButton" << 1;
        QTest::newRow("Escape") << "Escape" << 1;
    }
    void otherWaysOutKeepTheProposedName()
    {
        QFETCH(QString, way);
        QFETCH(int, index);
        VloNameDlg dialog("proposed", nullptr);
        // The edited text must be dropped on these ways out, which is why it differs from the
        // proposed name.
        dialog.findChild<QLineEdit*>()->setText("edited");
        VloModalAnswer answer(way == "Escape" ? VloModalAnswer::pressKey(Qt::Key_Escape)
                                              : VloModalAnswer::clickButton(way));
        // All four ways end as Rejected, so the index is what tells Retain from Cancel.
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
        QCOMPARE(dialog.getIndex(), index);
        QCOMPARE(dialog.getName(), QStringLiteral("proposed"));
    }

    // Random pick.

    void countStaysFromOneToFour()
    {
        VloRandDlg dialog(nullptr);
        QLabel* count = label(&dialog, "labelNumber");
        QPushButton* reduce = button(&dialog, "pushButtonReduce");
        QPushButton* add = button(&dialog, "pushButtonAdd");
        // At the lower limit just the picture changes; the button stays enabled and its click has
        // no effect.
        const QString disabledPicture = "icon_minus_disabled.png";
        QCOMPARE(count->text(), QStringLiteral("1"));
        QVERIFY(reduce->styleSheet().contains(disabledPicture));
        reduce->click();
        QCOMPARE(count->text(), QStringLiteral("1"));
        QVERIFY(reduce->isEnabled());

        add->click();
        QCOMPARE(count->text(), QStringLiteral("2"));
        // The quotes on both sides make this match the normal picture's full path.
        QVERIFY(reduce->styleSheet().contains("\":/images/icon_minus.png\""));
        // From 2 the count reaches 4 after two clicks, and the other three must change nothing.
        for (int i = 0; i < 5; ++i)
            add->click();
        QCOMPARE(count->text(), QStringLiteral("4"));
        for (int i = 0; i < 2; ++i)
            reduce->click();
        QCOMPARE(count->text(), QStringLiteral("2"));
        QVERIFY(!reduce->styleSheet().contains(disabledPicture));
        reduce->click();
        QCOMPARE(count->text(), QStringLiteral("1"));
        QVERIFY(reduce->styleSheet().contains(disabledPicture));
    }

    void picksAreDistinctFromOneToSixty()
    {
        VloRandDlg dialog(nullptr);
        std::set<int> seen;
        for (int n = 1; n <= VloRandDlg::kMaxCount; ++n) {
            // Makes n columns visible first; generateUniqueRandomNumber() then fills them, and the
            // hidden ones are not read.
            dialog.showNumber(n);
            for (int round = 0; round < 1000; ++round) {
                dialog.generateUniqueRandomNumber(n);
                const QList<int> numbers = shownNumbers(dialog);
                QCOMPARE(numbers.size(), n);
                // A set drops duplicates, so its size equals n only if the picks differ.
                QCOMPARE(int(std::set<int>(numbers.begin(), numbers.end()).size()), n);
                for (int number : numbers) {
                    QVERIFY2(number >= 1 && number <= 60, qPrintable(QString::number(number)));
                    seen.insert(number);
                }
            }
        }
        // 10000 draws reach both ends.
        QCOMPARE(int(seen.size()), 60);
    }

    void showNumberSwitchesBetweenCountAndPicks()
    {
        VloRandDlg dialog(nullptr);
        QCOMPARE(shownNumbers(dialog).size(), 0);
        QVERIFY(!label(&dialog, "labelTitle")->isHidden());
        dialog.showNumber(2);
        QCOMPARE(shownNumbers(dialog).size(), 2);
        // With two picks the second column is shown and the third is not.
        QCOMPARE(labels(&dialog, "labelImage").at(1)->isHidden(), false);
        QCOMPARE(labels(&dialog, "labelImage").at(2)->isHidden(), true);
        QVERIFY(label(&dialog, "labelTitle")->isHidden());
        QVERIFY(label(&dialog, "labelNumber")->isHidden());
        QVERIFY(button(&dialog, "pushButtonAdd")->isHidden());
        // 0 is no pick count; it brings the title and the count buttons back.
        dialog.showNumber(0);
        QCOMPARE(shownNumbers(dialog).size(), 0);
        QVERIFY(!button(&dialog, "pushButtonReduce")->isHidden());
    }

    void startRollsThenStops()
    {
        VloRandDlg dialog(nullptr);
        QPushButton* start = button(&dialog, "pushButtonOK");
        // Two clicks raise the count from 1 to 3, the number of picks expected below.
        for (int i = 0; i < 2; ++i)
            button(&dialog, "pushButtonAdd")->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Selecting"));
        // Switched off while the numbers roll, so a second click cannot start another round.
        QVERIFY(!start->isEnabled());
        // The click has already returned at this point; numbers and the new caption come later
        // from the event loop, hence the waiting comparisons.
        VLO_TRY_COMPARE(shownNumbers(dialog).size(), 3);
        VLO_TRY_COMPARE(start->text(), QStringLiteral("Restart"));
        QVERIFY(start->isEnabled());
        // No timer of the dialog runs any more, so nothing changes the numbers shown.
        for (const QTimer* timer : dialog.findChildren<QTimer*>())
            QVERIFY(!timer->isActive());

        // Restart does not roll again at once. It returns to the count view and keeps the chosen
        // 3.
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QCOMPARE(shownNumbers(dialog).size(), 0);
        QVERIFY(!label(&dialog, "labelTitle")->isHidden());
        QCOMPARE(label(&dialog, "labelNumber")->text(), QStringLiteral("3"));
    }

    // Timer.

    void timeDisplay_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("shown");
        QTest::newRow("start") << 0 << "00 : 00 : 00";
        QTest::newRow("65 s") << 65 << "00 : 01 : 05";
        QTest::newRow("last second of an hour") << 3599 << "00 : 59 : 59";
        QTest::newRow("one hour") << 3600 << "01 : 00 : 00";
        // Hours are not carried into days, so 86400 s reads as 24 hours.
        QTest::newRow("a day") << 86400 << "24 : 00 : 00";
        // 99 x 3600 + 59 x 60 + 59 = 359999; one second more needs a third hour digit, which the
        // next row expects.
        QTest::newRow("last two-digit hour") << 359999 << "99 : 59 : 59";
        QTest::newRow("100 hours") << 360000 << "100 : 00 : 00";
    }
    void timeDisplay()
    {
        QFETCH(int, seconds);
        QFETCH(QString, shown);
        QCOMPARE(VloTimerDlg::formatTime(seconds), shown);
    }

    void timerCountsRunningSeconds()
    {
        VloTimerDlg timer(nullptr);
        QCOMPARE(timer.size(), QSize(470, 320));
        QLabel* display = label(&timer, "labelTimer");
        QPushButton* start = button(&timer, "pushButtonStart");
        QPushButton* restart = button(&timer, "pushButtonRestart");
        auto* tick = timer.findChild<QTimer*>();
        // Stands in for n seconds without waiting. The test does not run the event loop, so no
        // real tick adds to the count.
        auto ticks = [tick](int n) {
            for (int i = 0; i < n; ++i)
                QMetaObject::invokeMethod(tick, "timeout");
        };
        QCOMPARE(display->text(), QStringLiteral("00 : 00 : 00"));
        QVERIFY(!restart->isEnabled());

        start->click();
        QCOMPARE(start->text(), QStringLiteral("Pause"));
        QVERIFY(restart->isEnabled());
        QVERIFY(tick->isActive());
        QCOMPARE(tick->interval(), 1000);
        ticks(65);
        QCOMPARE(display->text(), QStringLiteral("00 : 01 : 05"));

        // Paused: the ticks go on and are ignored.
        start->click();
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QVERIFY(!restart->isEnabled());
        QVERIFY(tick->isActive());
        ticks(10);
        QCOMPARE(display->text(), QStringLiteral("00 : 01 : 05"));
        start->click();
        // Counting goes on from 65, so the ten ticks during the pause left no trace.
        ticks(1);
        QCOMPARE(display->text(), QStringLiteral("00 : 01 : 06"));

        // Unlike a pause this stops the timer itself and sets the count back to zero.
        restart->click();
        QCOMPARE(display->text(), QStringLiteral("00 : 00 : 00"));
        QCOMPARE(start->text(), QStringLiteral("Start"));
        QVERIFY(!tick->isActive());
        start->click();
        // Counts from 0 again, which shows that the old total was cleared and not just hidden.
        ticks(2);
        QCOMPARE(display->text(), QStringLiteral("00 : 00 : 02"));
    }

    void timerButtonsKeepTheirNamesInChinese()
    {
        QTranslator translator;
        QVERIFY(translator.load(QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm")));
        // Installed before the dialog is built, so its first captions are already translated.
        QCoreApplication::installTranslator(&translator);
        VloTimerDlg timer(nullptr);
        QPushButton* start = button(&timer, "pushButtonStart");
        // The lookup goes by object name, which must stay the same when the captions are
        // translated.
        QVERIFY(start);
        QVERIFY(button(&timer, "pushButtonRestart"));
        QCOMPARE(start->text(), QStringLiteral("开始"));
        start->click();
        // Pausing and resuming must keep working with translated captions, so a button state may
        // not depend on the English text.
        QCOMPARE(start->text(), QStringLiteral("暂停"));
        start->click();
        QCOMPARE(start->text(), QStringLiteral("开始"));
        // The other cases compare English captions, so the translation must not outlast this one.
        QCoreApplication::removeTranslator(&translator);
    }

    // Answer dialog.

    void answerIsPlainText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("letters") << "ABD";
        // The tags have to appear as characters, as in the other texts taken from outside the
        // dialog.
        QTest::newRow("markup") << "<b>A</b><img src=x>";
        QTest::newRow("empty") << "";
    }
    void answerIsPlainText()
    {
        QFETCH(QString, answer);
        VloAnswerDlg dialog(answer, nullptr);
        QLabel* tip = label(&dialog, "labelTip");
        QCOMPARE(tip->text(), answer);
        // QLabel guesses the format by default and would render such tags, so the plain format
        // must be set explicitly.
        QCOMPARE(tip->textFormat(), Qt::PlainText);
        QStringList fixed;
        for (QLabel* text : labels(&dialog, "labelStatic"))
            fixed << text->text();
        // Compared as a list, so the order of the two fixed labels counts as well.
        QCOMPARE(fixed, QStringList({"Congratulations", "get to answer"}));
    }

    void answerResults_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("result");
        QTest::newRow("Ok") << "pushButtonOk" << int(QDialog::Accepted);
        QTest::newRow("Cancel") << "pushButtonCancel" << int(QDialog::Rejected);
        QTest::newRow("caption close") << "m_closeButton" << int(QDialog::Rejected);
    }
    void answerResults()
    {
        QFETCH(QString, way);
        QFETCH(int, result);
        VloAnswerDlg dialog("A", nullptr);
        // Created before exec(), which blocks until the button has been pressed.
        VloModalAnswer answer(VloModalAnswer::clickButton(way));
        QCOMPARE(dialog.exec(), result);
        QVERIFY2(answer.done(), qPrintable(answer.failure()));
    }
};

QTEST_MAIN(TestToolDialogs)
#include "tst_widgets_tooldialogs.moc"
