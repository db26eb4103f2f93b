// Takes pictures of the classroom widgets' dialogs for a person to look at (not a test):
//     scripts/with-xvfb.sh build/tests/widgets_shots <folder> [zh]
// Every window is drawn with its alpha over a light desktop, as a compositing window manager
// shows it, into "<folder>/<scene>.png". The services run in a temporary application folder
// with two sample classes.
#include "SysettingWidget.h"
#include "VloAnswerDlg.h"
#include "VloAppDir.h"
#include "VloAppSettings.h"
#include "VloClass.h"
#include "VloClassSetWidget.h"
#include "VloClassTableViewWidget.h"
#include "VloComboBox.h"
#include "VloHandle.h"
#include "VloNameDlg.h"
#include "VloRandDlg.h"
#include "VloSubjectFile.h"
#include "VloTimerDlg.h"
#include "VloUtility.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTranslator>

#include <cstdio>
#include <map>
#include <vector>

namespace {

// The opaque ground on which the windows' translucent edges are blended, so the saved pictures
// show them as they look on a desktop.
const QColor kDesktop(0xdf, 0xe3, 0xe8);
QString g_folder;

// Leaves a 60-pixel margin on every side: a window of 400 by 300 becomes a picture of 520 by 420.
// The window is hidden again at the end, so one object can be pictured several times in different
// states, as the random picker is in main.
void save(const QString& scene, QWidget* window)
{
    window->move(60, 60);
    window->show();
    // Pending show and layout events must run first, because the size read on the next line fixes
    // the size of the picture.
    QApplication::processEvents();
    QImage composed(window->size() + QSize(120, 120), QImage::Format_ARGB32_Premultiplied);
    composed.fill(kDesktop);
    QPainter painter(&composed);
    painter.drawPixmap(60, 60, window->grab());
    painter.end();
    const QString path = g_folder + "/" + scene + ".png";
    composed.save(path);
    std::printf("saved %s\n", qPrintable(path));
    window->hide();
}

// The dialog with its subject box's popup open over it.
void saveWithPopup(const QString& scene, QWidget* dialog, VloComboBox* box)
{
    dialog->move(60, 60);
    dialog->show();
    // The popup is a top-level window of its own, which grabbing the dialog would not include;
    // both are therefore grabbed and put together by their screen positions. The box must not be
    // null.
    box->showPopup();
    QApplication::processEvents();
    QWidget* popup = box->view()->window();
    // With the dialog at (60, 60) sized 400 by 300 and the popup at (100, 200) sized 200 by 300,
    // the union is 400 by 440 and the area starts at (0, 0) with 520 by 560.
    const QRect area = dialog->geometry().united(popup->geometry()).adjusted(-60, -60, 60, 60);
    QImage composed(area.size(), QImage::Format_ARGB32_Premultiplied);
    composed.fill(kDesktop);
    QPainter painter(&composed);
    // Subtracting the area's corner turns screen positions into picture positions. The popup is
    // painted second so that it covers the dialog where they overlap.
    painter.drawPixmap(dialog->geometry().topLeft() - area.topLeft(), dialog->grab());
    painter.drawPixmap(popup->geometry().topLeft() - area.topLeft(), popup->grab());
    painter.end();
    const QString path = g_folder + "/" + scene + ".png";
    composed.save(path);
    std::printf("saved %s\n", qPrintable(path));
    box->hidePopup();
    dialog->hide();
}

void addClass(const QString& name, int students)
{
    // Rows are keyed from 1. The second column goes up by one after every six rows: rows 1 to 6
    // hold 1, row 7 holds 2 and row 42 holds 7.
    std::map<int, std::vector<std::string>> rows;
    for (int n = 1; n <= students; ++n)
        rows[n] = {std::to_string(n), std::to_string((n - 1) / 6 + 1), "Student " + std::to_string(n)};
    QString text = name;
    VloClass::instance()->saveImportClassInfo(text, rows);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The count is checked after QApplication is built, because Qt takes the options it knows out
    // of argc and argv.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder> [zh]\n", argv[0]);
        return 2;
    }
    g_folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(g_folder);
    // Skipping two entries passes over the program name and the folder, so a folder called zh does
    // not switch the language.
    const bool chinese = app.arguments().mid(2).contains("zh");
    QList<QTranslator*> translators;
    if (chinese) {
        for (const QString& file : {QStringLiteral(":/translations/Vlo_Widget_zh_CN.qm"),
                                    QStringLiteral(":/translations/Vlo_SysHandle_zh_CN.qm"),
                                    QStringLiteral(":/translations/Vlo_WidgetBase_zh_CN.qm")}) {
            // The application owns each translator. Installation comes before any dialog is built,
            // so texts translated in constructors are covered too; a file that does not load
            // leaves its texts untranslated.
            auto* translator = new QTranslator(&app);
            if (translator->load(file))
                app.installTranslator(translator);
        }
    }
    // As the classroom program does at start.
    app.setStyleSheet(ReadAllText(":/qss/utility.qss") + ReadAllText(":/qss/basedialog.qss"));

    // Declared before the services start and destroyed when main returns, so the folder outlasts
    // uninitVloHandle. The override is set before initVloHandle for the same reason of order.
    QTemporaryDir folder;
    VloAppDir::setOverride(folder.path());
    initVloHandle();
    addClass(chinese ? QStringLiteral("初二（3）班") : QStringLiteral("Class 8-3"), 42);
    addClass(chinese ? QStringLiteral("初三（1）班") : QStringLiteral("Class 9-1"), 36);
    VloSubjectFile::write({chinese ? QStringLiteral("音乐") : QStringLiteral("Music")});

    {
        // Each dialog lives in its own block, so it is destroyed before the next is built and
        // before the services are shut down.
        VloClassSetWidget dialog;
        save("classset", &dialog);
        saveWithPopup("classset-subjects", &dialog, dialog.findChild<VloComboBox*>());
    }
    {
        VloClassTableViewWidget table(VloClass::instance()->classID(1), nullptr);
        save("classtable", &table);
    }
    {
        SysettingWidget settings(1, 3, 12, "1.0.2.7", true, nullptr);
        save("settings", &settings);
    }
    {
        VloNameDlg name("20261214101500", nullptr);
        save("name", &name);
    }
    {
        VloRandDlg rand(nullptr);
        save("rand", &rand);
        // The button is looked up by object name, and findChild returns null for an unknown one,
        // so a rename in the dialog must be repeated here.
        rand.findChild<QPushButton*>("pushButtonAdd")->click();
        rand.findChild<QPushButton*>("pushButtonAdd")->click();
        rand.generateUniqueRandomNumber(3);
        rand.showNumber(3);
        save("rand-picked", &rand);
    }
    {
        VloTimerDlg timer(nullptr);
        save("timer", &timer);
    }
    {
        VloAnswerDlg answer("B", nullptr);
        save("answer", &answer);
    }
    uninitVloHandle();
    return 0;
}
