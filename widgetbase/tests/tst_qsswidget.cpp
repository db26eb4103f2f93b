/*
 * Renders styled QssWidget children of a shown host and checks the colours that come out, once
 * through an object-name selector and once through the class name.
 */
#include "QssWidget.h"

#include <QtTest>

// The style-sheet background only shows on a plain widget when its paint event draws it.
class TestQssWidget : public QObject
{
    Q_OBJECT
private slots:
    void paintsStyleSheetBackground();
    void selectableByClassName();
};

static QColor centreColour(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

void TestQssWidget::paintsStyleSheetBackground()
{
    QWidget host;
    host.setStyleSheet("#probe { background: #ff0000; border: 2px solid #0000ff; }");
    host.resize(60, 40);

    QssWidget probe(&host);
    probe.setObjectName("probe");
    probe.setGeometry(0, 0, 60, 40);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));

    QCOMPARE(centreColour(probe), QColor(Qt::red));
    const QImage image = probe.grab().toImage();
    // Column 0 lies inside the 2-pixel left border and row 20 is halfway down the 40-pixel height,
    // so this pixel shows border, not background.
    QCOMPARE(image.pixelColor(0, 20), QColor(Qt::blue));
}

void TestQssWidget::selectableByClassName()
{
    // Type selectors match this meta-object name. Without Q_OBJECT the class would report QWidget
    // and the selector below would miss it.
    QCOMPARE(QssWidget::staticMetaObject.className(), "QssWidget");

    QWidget host;
    host.setStyleSheet("QssWidget#sep { background: #00ff00; }");
    host.resize(20, 20);
    QssWidget sep(&host);
    sep.setObjectName("sep");
    sep.setGeometry(0, 0, 20, 20);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(centreColour(sep), QColor(Qt::green));
}

QTEST_MAIN(TestQssWidget)
#include "tst_qsswidget.moc"
