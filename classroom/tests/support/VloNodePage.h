#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>

// The interaction program's node page as the screen shows it: the online label on top, the
// students' 50-pixel rows under it (offline ones grey), and at the bottom the mode's three
// 140 x 50 buttons, 30 pixels from either side, 10 apart, the last one 20 above the page's
// bottom (write mode: compare, show all, end; vote mode: statistics, answer again, end).
class VloNodePage
{
public:
    static constexpr QSize kOnlineLabel{200, 50};
    static constexpr int kRowHeight = 50;
    static constexpr QSize kButton{140, 50};
    static constexpr int kButtonLeft = 30;
    static constexpr int kMaxPens = 60;
    static QColor onlineLabelBack() { return QColor(0x2c, 0x2c, 0x30); }
    static QColor offlineRow() { return QColor(0xe6, 0xe6, 0xe6); }

    // The mode's button `fromBottom` places above the last one (0 is the end button) on the
    // page shown in `page`.
    static QRect button(const QRect& page, int fromBottom);
    // The count of online pens the label at `at` shows: the count whose label, drawn here as
    // the page draws it, is nearest to the screen's.
    static int onlineCount(const QImage& shot, const QPoint& at);
};
