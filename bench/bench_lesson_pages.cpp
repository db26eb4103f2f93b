// Pages back and forth over 20 lesson pages of 500 stored strokes each and prints the median and
// worst time of one page change, the leaving page's thumbnail included. Run offscreen:
//     QT_QPA_PLATFORM=offscreen build/bench/bench_lesson_pages
#include "ISyncSaveTrails.h"
#include "IVloStorage.h"
#include "VelloCanvasWidget.h"
#include "VloAppDir.h"
#include "VloClassMainWindow.h"
#include "VloHandle.h"
#include "VloLessonPages.h"
#include "VloStorageDefine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
constexpr int kPages = 20;
constexpr int kStrokesPerPage = 500;
// A round is 19 page changes forward and 19 back, so 3 rounds give 3 x 38 = 114 timed changes.
constexpr int kRounds = 3;

// One stroke drawn with the mouse, as the board stores it.
tagTrails drawnStroke(VloClassMainWindow& window)
{
    VelloCanvasWidget* canvas = window.canvas();
    // Events sent straight to a widget skip Qt's hit testing, so the child lying over the canvas
    // at that point, if there is one, has to be picked here and the start point mapped into its
    // coordinates.
    QWidget* target = canvas->childAt(200, 200) ? canvas->childAt(200, 200) : canvas;
    const QPoint start = target->mapFrom(canvas, QPoint(200, 200));
    QTest::mousePress(target, Qt::LeftButton, Qt::NoModifier, start);
    for (int step = 1; step <= 30; ++step) {
        // The left button is passed as held, so the move counts as part of a drag. Over 30 steps x
        // runs to 300 while y climbs from 0 to 36 and drops back, step 8 giving (80, 6).
        QMouseEvent move(QEvent::MouseMove, start + QPoint(step * 10, (step % 7) * 6), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &move);
    }
    QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, start + QPoint(300, 0));
    QCoreApplication::processEvents();
    // The stroke is read back from storage below, so the pending trails have to be gone first.
    while (ISyncSaveTrails::instance()->getTrailsSize() > 0)
        QThread::msleep(1);
    std::vector<tagTrails> trails;
    IVloStorage::instance()->getNoteTrails(trails, 1);
    // With nothing stored the result is a default trail, which main recognises by its empty
    // Trail_Data.
    return trails.empty() ? tagTrails() : trails.front();
}
} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Set before the services start, so that paths they take from VloAppDir already point into the
    // temporary folder.
    VloAppDir::setOverride(dir.path());
    if (initVloHandle() != 0) {
        std::fprintf(stderr, "services did not start\n");
        return 1;
    }
    int result = 0;
    {
        // The window lives in a block of its own so that it is destroyed before uninitVloHandle; a
        // missing stroke therefore sets result instead of returning.
        VloClassMainWindow window(0);
        window.resize(1280, 760);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        const tagTrails stroke = drawnStroke(window);
        if (stroke.Trail_Data.empty()) {
            std::fprintf(stderr, "no stroke was stored\n");
            result = 1;
        } else {
            for (int page = 1; page <= kPages; ++page) {
                std::vector<tagTrails> trails(kStrokesPerPage, stroke);
                for (int i = 0; i < kStrokesPerPage; ++i) {
                    trails[i].Page_Index = page;
                    // The copies share one stroke's data but need distinct ids: page 3, stroke 7
                    // gets 300007, and with i below 500 no two pages overlap.
                    trails[i].Trail_Unique = uint32_t(page * 100000 + i);
                }
                IVloStorage::instance()->saveNoteTrails(0, trails, page);
            }
            VloLessonPages* pages = window.pages();
            pages->growTotalTo(kPages);
            std::vector<double> times;
            for (int round = 0; round < kRounds; ++round) {
                for (int step = 0; step < 2 * (kPages - 1); ++step) {
                    // From page 1, steps 0 to 18 climb to page 20 and steps 19 to 37 go back to
                    // page 1, where the next round starts.
                    const int next = step < kPages - 1 ? pages->currentPage() + 1 : pages->currentPage() - 1;
                    QElapsedTimer timer;
                    timer.start();
                    // The thumbnail is taken before goToPage, while the leaving page is still the
                    // current one.
                    pages->savePageThumbnail(pages->currentPage());
                    pages->goToPage(next);
                    // Events posted by the page change run inside the timed span, so their cost
                    // counts too.
                    QCoreApplication::processEvents();
                    times.push_back(timer.nsecsElapsed() / 1e6);
                }
            }
            std::sort(times.begin(), times.end());
            std::printf("lesson pages: %d pages x %d strokes, %zu page changes\n", kPages, kStrokesPerPage,
                        times.size());
            // Sorting puts the worst time last; of 114 times the median shown is index 57, the
            // upper of the two middle ones.
            std::printf("  median %.1f ms, worst %.1f ms per page change (thumbnail included)\n",
                        times[times.size() / 2], times.back());
        }
    }
    uninitVloHandle();
    return result;
}
