#include "VloSysTipWidget.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QtTest>

// Tips on a real X server: they show above a native child window of the lesson window and the
// teacher's input anywhere on the desktop (here from xdotool) ends them.
class tst_VloSysTipWidgetX11 : public QObject
{
    Q_OBJECT

private slots:
    void tipsShowOverNativeChildAndGoAfterDesktopInput();
};

void tst_VloSysTipWidgetX11::tipsShowOverNativeChildAndGoAfterDesktopInput()
{
    const QString xdotool = QStandardPaths::findExecutable("xdotool");
    if (xdotool.isEmpty())
        QSKIP("xdotool is not installed");

    // A lesson window with a tool bar's gap below it and a native child over its lower half,
    // where embedded panels sit.
    QWidget lesson;
    lesson.setStyleSheet("background:#2c3036;");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    lesson.setGeometry(0, 0, screen.width(), screen.height() - 70);
    QWidget panel(&lesson);
    panel.setAttribute(Qt::WA_NativeWindow);
    panel.setAutoFillBackground(true);
    panel.setStyleSheet("background:#00c000;");
    panel.setGeometry(0, lesson.height() / 2, lesson.width(), lesson.height() / 2);
    lesson.show();
    QVERIFY(QTest::qWaitForWindowExposed(&lesson));

    QList<QPointer<VloSysTipWidget>> tips;
    tips << VloSysTipWidget::showTip("convert success", 0, &lesson);
    tips << VloSysTipWidget::showTip("export fail", 1, &lesson);
    tips << VloSysTipWidget::showTip("Is being converted, current page 2, total pages 9", 0, &lesson, true);
    QTest::qWait(500);

    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QString folder = qEnvironmentVariable("VLO_SCREENSHOT_DIR");
    if (!folder.isEmpty())
        shot.save(folder + "/tips.png");
    for (const auto& tip : tips) {
        QVERIFY(tip && tip->isVisible());
        QVERIFY(lesson.geometry().contains(tip->frameGeometry()));
        // Beside the text the tip is dark, not the panel's green beneath it.
        const QColor middle = shot.pixelColor(tip->geometry().left() + 20, tip->geometry().center().y());
        QVERIFY2(middle.green() < 0x80, qPrintable(middle.name()));
    }

    // A key press on the desktop, through the X server (xdotool's pointer moves are warps, which
    // are no input of the teacher).
    QProcess::execute(xdotool, {"key", "shift"});
    QElapsedTimer sinceInput;
    sinceInput.start();
    QTRY_VERIFY_WITH_TIMEOUT(!tips[0] && !tips[1], 4000);
    QVERIFY2(sinceInput.elapsed() >= 1300, qPrintable(QString::number(sinceInput.elapsed())));
    QVERIFY2(tips[2], "the persistent tip stays");
}

QTEST_MAIN(tst_VloSysTipWidgetX11)
#include "tst_VloSysTipWidgetX11.moc"
