#include "CanvasToolBar.h"
#include "MainWidget.h"
#include "StdoutCapture.h"
#include "VloAppDir.h"
#include "VloModalAnswer.h"
#include "VloPreviewCanvasItem.h"
#include "VloWait.h"

#include <QLoggingCategory>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

namespace {

QColor pagePixel(VloPreviewCanvasItem* item)
{
    QImage image(item->pageRect().size().toSize(), QImage::Format_ARGB32);
    image.fill(Qt::gray);
    QPainter painter(&image);
    item->paint(&painter, nullptr, nullptr);
    painter.end();
    return image.pixelColor(image.width() / 2, image.height() / 3);
}

} // namespace

class TestCanvasInsert : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        std::signal(SIGPIPE, SIG_IGN);
        // Debug lines of the controller would land in the captured standard output.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        qunsetenv("VELLO_DRIVER_SCRIPT");
        QVERIFY(m_appDir.isValid());
        VloAppDir::setOverride(m_appDir.path());
    }

    void insertButtonOpensPictureOrDocument_data()
    {
        QTest::addColumn<QString>("file"); // empty: the dialog is cancelled
        QTest::addColumn<bool>("picture");
        QTest::addColumn<bool>("convert");
        QTest::newRow("picture, upper-case suffix") << "Lesson.PNG" << true << false;
        QTest::newRow("document") << "notes.pdf" << false << true;
        QTest::newRow("cancelled") << QString() << false << false;
    }
    void insertButtonOpensPictureOrDocument()
    {
        QFETCH(QString, file);
        QFETCH(bool, picture);
        QFETCH(bool, convert);

        QTemporaryDir folder;
        QImage green(200, 280, QImage::Format_RGB32);
        green.fill(QColor(0, 160, 0));
        // Saved as PNG whatever the suffix says: the picture is read by its content.
        QVERIFY(green.save(folder.filePath(QStringLiteral("Lesson.PNG")), "PNG"));
        QFile pdf(folder.filePath(QStringLiteral("notes.pdf")));
        QVERIFY(pdf.open(QIODevice::WriteOnly));
        pdf.write("%PDF-1.4\n%%EOF\n");
        pdf.close();
        MainWidget controller;
        controller.resize(1600, 900);
        controller.showCanvases({0, 1});
        // The window places the bar and connects its insert button to the controller.
        auto* bar = new CanvasToolBar(&controller);
        connect(bar, &CanvasToolBar::sigClickedInsert, &controller, &MainWidget::openImageFile);
        controller.show();
        QVERIFY(QTest::qWaitForWindowExposed(&controller));
        // The teacher's clear: no picture behind any canvas, whatever an earlier row loaded.
        controller.resetAllCanvases();
        QCOMPARE(pagePixel(controller.canvasItem(1)), QColor(Qt::white));

        QByteArray written;
        bool answered = false;
        QString failure;
        QString windowClass;
        {
            // Only the controller's replies go to the captured output; the test's own log
            // would land there too while it lasts.
            StdoutCapture output;
            const QtMessageHandler previous =
                qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
            VloModalAnswer answer(file.isEmpty() ? VloModalAnswer::pressKey(Qt::Key_Escape)
                                                 : VloModalAnswer::openFile(folder.filePath(file)));
            QTest::mouseClick(bar->findChild<QPushButton*>(QStringLiteral("pushButtonInsert")),
                              Qt::LeftButton);
            QCoreApplication::processEvents();
            qInstallMessageHandler(previous);
            written = output.take();
            answered = answer.done();
            failure = answer.failure();
            windowClass = answer.windowClass();
        }
        QVERIFY2(answered, qPrintable(failure));
        QCOMPARE(windowClass, QStringLiteral("QFileDialog"));

        // Behind every canvas, shown in the grid or not, once the picture has been read in the
        // background.
        const QColor behind = picture ? QColor(0, 160, 0) : QColor(Qt::white);
        VLO_TRY_COMPARE_WITH_TIMEOUT(pagePixel(controller.canvasItem(1)), behind, VloWait::kChildWaitMs);
        QCOMPARE(pagePixel(controller.canvasItem(40)), behind);
        const QByteArray expected =
            convert ? "vlo_convertfile-" + folder.filePath(file).toUtf8() : QByteArray();
        QCOMPARE(written, expected);
    }

private:
    QTemporaryDir m_appDir;
};

QTEST_MAIN(TestCanvasInsert)
#include "tst_canvasinsert.moc"
