// Takes pictures of the widget kit's windows for a person to look at (not a test):
//     scripts/with-xvfb.sh build/tests/widgetkit_shots <folder> [dialog|toolbar] [zh]
// Each scene is saved twice: "<scene>-screen.png", the X screen as it is (run it with and without
// a compositing manager such as `xcompmgr -c`), and "<scene>.png", every window drawn with its
// alpha over a light desktop.
#include "CVelloToolBar.h"
#include "CVloMessagebox.h"
#include "StretchWidget.h"
#include "TitleBar.h"
#include "ToolBarButton.h"
#include "VloLeftBar.h"
#include "VloRightBar.h"
#include "VloUtility.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>

#include <cstdio>

namespace {

const QColor kDesktop(0xdf, 0xe3, 0xe8);

QString g_folder;

// The windows in stacking order, bottom first, each drawn where it is on the screen.
void save(const QString& scene, const QList<QWidget*>& windows)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(g_folder + "/" + scene + "-screen.png");

    QImage composed(screen->geometry().size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(kDesktop);
    QPainter painter(&composed);
    for (QWidget* w : windows)
        painter.drawPixmap(w->geometry().topLeft(), w->grab());
    painter.end();
    composed.save(g_folder + "/" + scene + ".png");
    std::printf("saved %s\n", qPrintable(g_folder + "/" + scene + ".png"));
}

int dialogScene()
{
    // A frameless window with its caption bar, and a message box over it.
    StretchWidget window;
    window.setGeometry(120, 100, 760, 480);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(0);
    auto* bar = new TitleBar(window,
                             TitleBar::TitleBarFlag(TitleBar::TITLEBAR_LEFT_TITLE | TitleBar::TITLEBAR_MIN |
                                                    TitleBar::TITLEBAR_MAX | TitleBar::TITLEBAR_CLOSE |
                                                    TitleBar::TITLEBAR_CUT_IMAGE | TitleBar::TITLEBAR_PPT |
                                                    TitleBar::TITLEBAR_PDF | TitleBar::TITLEBAR_WORD),
                             0);
    bar->setFixedHeight(40);
    bar->setLeftTitle("Lesson resources");
    layout->addWidget(bar);
    auto* content = new QLabel("Window content");
    content->setAlignment(Qt::AlignCenter);
    content->setStyleSheet("background: white; color: #999999;");
    layout->addWidget(content);
    window.show();

    int result = -1;
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(800, [&] {
            QWidget* box = QApplication::activeModalWidget();
            save("dialog", {&window, box});
            box->close();
        });
        result = CVloMessagebox::question(
            "Save", "Save the changes of this page before you leave the lesson?",
            QMessageBox::Ok | QMessageBox::Cancel | QMessageBox::RestoreDefaults, QMessageBox::Ok, &window);
        QApplication::quit();
    });
    QApplication::exec();
    return result == 0 ? 0 : 1;
}

int toolbarScene()
{
    // The board's bottom bar with the pen panel open, and the two side bars.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QWidget board(nullptr, Qt::FramelessWindowHint);
    board.setStyleSheet("background: white;");
    board.setGeometry(screen);
    board.show();

    CVelloToolBar bar;
    bar.setGeometry(0, screen.height() - 70, screen.width(), 70);
    bar.setPageInfo(3, 12);
    bar.show();
    VloLeftBar left;
    left.setWindowFlags(Qt::FramelessWindowHint);
    left.setAttribute(Qt::WA_TranslucentBackground);
    left.move(0, screen.height() / 2 - 85);
    left.show();
    left.findChild<ToolBarButton*>("pushButtonStart")->click();
    VloRightBar right;
    right.setWindowFlags(Qt::FramelessWindowHint);
    right.setAttribute(Qt::WA_TranslucentBackground);
    right.move(screen.width() - 70, screen.height() / 2 - 70);
    right.show();

    QTimer::singleShot(300, [&] {
        QTimer::singleShot(800, [&] {
            QWidget* popup = QApplication::activePopupWidget();
            save("toolbar", {&board, &bar, &left, &right, popup});
            popup->close();
            QApplication::quit();
        });
        // The pen is the selected tool: a press opens its panel.
        emit bar.findChild<ToolBarButton*>("m_penBtn")->pressed();
    });
    return QApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [dialog] [zh]\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    const QStringList args = app.arguments().mid(2);
    QTranslator translator;
    if (args.contains("zh") && translator.load(":/translations/Vlo_WidgetBase_zh_CN.qm"))
        app.installTranslator(&translator);
    // As the classroom program does at start.
    app.setStyleSheet(ReadAllText(":/qss/utility.qss") + ReadAllText(":/qss/basedialog.qss"));

    QWidget desktop(nullptr, Qt::FramelessWindowHint);
    desktop.setStyleSheet(QString("background: %1;").arg(kDesktop.name()));
    desktop.setGeometry(QGuiApplication::primaryScreen()->geometry());
    desktop.show();

    return args.contains("toolbar") ? toolbarScene() : dialogScene();
}
