// Takes pictures of the wall of students' canvases, the vote chart and the thumbnail player for
// a person to look at (not a test):
//     scripts/with-xvfb.sh build/tests/wall_shots <folder> [zh]
// Twelve seats are written on with pen samples as a receiver delivers them, a single-choice vote
// is shown on the wall and counted by the chart. The screen is grabbed as the X server shows it.
#include "ChartWidget.h"
#include "PieView.h"
#include "VelloDeviceDefine.h"
#include "VloCanvasThumbWidget.h"
#include "VloClass.h"
#include "VloStudentBkWidget.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTranslator>

#include <cmath>
#include <cstdio>
#include <set>

namespace {
QString g_folder;

void settle(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void saveScreen(const QString& scene)
{
    settle(300);
    const QString path = g_folder + "/" + scene + ".png";
    QGuiApplication::primaryScreen()->grabWindow(0).save(path);
    std::printf("saved %s\n", qPrintable(path));
}

// A pen sample at (u, v) of the seat as it is shown: u across, v down, both 0..1. The page is
// turned a quarter turn on the seat, so its long x side runs down.
pen_info at(double u, double v, bool writing)
{
    pen_info s{};
    s.x = uint16_t(22600 * (1.0 - v));
    s.y = uint16_t(16650 * u);
    s.state = writing ? 1 : 0;
    return s;
}

void stroke(VloStudentBkWidget& wall, int node, const std::vector<QPointF>& points)
{
    for (const QPointF& p : points)
        wall.onMassData(node, at(p.x(), p.y(), true));
    wall.onMassData(node, at(0, 0, false));
}

// A line of joined loops, like a written word, then an underline and a tick mark.
void writeSeat(VloStudentBkWidget& wall, int node)
{
    const double top = 0.18 + 0.03 * (node % 5);
    for (int line = 0; line < 3; ++line) {
        std::vector<QPointF> word;
        const double v0 = top + line * 0.2;
        const int loops = 4 + (node + line) % 4;
        for (int i = 0; i <= loops * 24; ++i) {
            const double t = double(i) / 24;
            word.emplace_back(0.12 + 0.13 * t + 0.035 * std::cos(2 * M_PI * t + M_PI),
                              v0 + 0.045 * std::sin(2 * M_PI * t) - 0.01 * std::sin(t));
        }
        stroke(wall, node, word);
    }
    stroke(wall, node, {{0.1, top + 0.62}, {0.45, top + 0.615}, {0.8, top + 0.62}});
    std::vector<QPointF> tick;
    for (int i = 0; i <= 10; ++i)
        tick.emplace_back(0.6 + 0.01 * i, 0.85 + 0.006 * i);
    for (int i = 0; i <= 20; ++i)
        tick.emplace_back(0.7 + 0.01 * i, 0.91 - 0.012 * i);
    stroke(wall, node, tick);
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::tempPath();
    QDir().mkpath(g_folder);
    QTranslator translator;
    if (argc > 2 && QByteArray(argv[2]) == "zh" && translator.load(":/translations/Vlo_Widget_zh_CN.qm"))
        app.installTranslator(&translator);

    const char* names[] = {"Ann Lee", "Bo Chen", "Cai Wen", "Dan Wu", "Eva Lin", "Fei Ma",
                           "Gao Yu",  "Hua Li",  "Ivy Qin", "Jun Xu", "Kai Lu",  "Lan Zhou"};
    std::set<sStudentInfo> students;
    for (int i = 0; i < 12; ++i)
        students.insert(sStudentInfo{i + 1, 1 + i / 4, names[i]});
    VloClass::instance()->initTempClassInfo(students);
    VloClass::instance()->setCurrentStuInfo(0);

    VloStudentBkWidget wall;
    wall.setGeometry(QGuiApplication::primaryScreen()->geometry());
    QList<int> seats;
    for (int seat = 0; seat < 12; ++seat)
        seats << seat;
    wall.showCurrentCanvases(seats);
    wall.show();
    settle(300);
    for (int seat = 0; seat < 12; ++seat)
        writeSeat(wall, seat);
    saveScreen("wall");

    unsigned char answers[60] = {};
    const char vote[] = "ABACBADCBAAB";
    for (int seat = 0; seat < 12; ++seat)
        answers[seat] = static_cast<unsigned char>(vote[seat]);
    wall.onExitVote(answers);
    saveScreen("wall_answers");

    ChartWidget chart;
    chart.setWindowTitle("Vote");
    chart.resize(1000, 500);
    chart.move(460, 290);
    chart.onExitVote(answers);
    chart.showOption(true);
    chart.show();
    settle(200);
    PieView* view = chart.findChild<PieView*>();
    view->setCurrentIndex(view->model()->index(0, 1));
    saveScreen("wall_chart");

    VloCanvasThumbWidget thumb;
    thumb.move(80, 120);
    thumb.start(4);
    saveScreen("wall_thumb");
    return 0;
}
