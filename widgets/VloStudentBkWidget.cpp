/*
 * Creates the canvases for all pen nodes at once, so a node number is directly an index into
 * m_canvases, and samples and answers also reach seats that are hidden. The visible seats are kept
 * in m_shown, which showCurrentCanvases() alone assigns; stepping, random choice and leaving
 * compare mode pass it a changed list. An inserted picture arrives in two steps: onInsertImage()
 * notes the path and starts the loader, whose signal later brings the decoded image to
 * layPicture().
 */
#include "VloStudentBkWidget.h"

#include "VloAppDir.h"
#include "VloClass.h"
#include "VloPictureLoader.h"
#include "VloPreviewInfo.h"
#include "VloStudentCanvasWidget.h"
#include "VloUtility.h"

#include <QDateTime>
#include <QDir>
#include <QPushButton>
#include <QResizeEvent>
#include <QStringList>
#include <QTime>

#include <cstdlib>

namespace {
constexpr int kColumns = 4;
constexpr int kGap = 20;
// Device units of the pen page; a seat is as high as its canvas turned a quarter turn.
constexpr int kPageWidth = 22600;
constexpr int kPageHeight = 16650;

bool validSeat(int seat)
{
    return seat >= 0 && seat < VloStudentBkWidget::kSeatCount;
}

// Keeps the given order: {5, 60, 2} gives {5, 2}, because 60 is one past the last seat.
QList<int> validSeats(const QList<int>& seats)
{
    QList<int> valid;
    for (int seat : seats) {
        if (validSeat(seat))
            valid << seat;
    }
    return valid;
}

// Pen bytes as text: one character per byte, upper case.
QString answerText(const unsigned char* bytes, int count)
{
    QString text;
    // The count is tested before the byte is read, so a field filled to its end without a closing
    // zero is not overrun. The bytes 'a', 'c', 0 give "AC"; a leading zero gives an empty text,
    // which hides the seat's answer.
    for (int i = 0; i < count && bytes[i] != 0; ++i)
        text += QChar::fromLatin1(char(bytes[i]));
    return text.toUpper();
}
} // namespace

VloStudentBkWidget::VloStudentBkWidget(QWidget* parent)
    : QWidget(parent), m_loader(new VloPictureLoader(this))
{
    // Has to come first: setupConnection() connects the canvases and the button that init()
    // creates.
    init();
    setupUI();
    setupConnection();
    setAutoFillBackground(true);
}

VloStudentBkWidget::~VloStudentBkWidget() = default;

void VloStudentBkWidget::init()
{
    VloClass* model = VloClass::instance();
    for (int seat = 0; seat < kSeatCount; ++seat) {
        m_canvases[seat] = new VloStudentCanvasWidget(seat, this);
        // Seats count from 0 but the class model is asked by numbers from 1, so seat 0 gets the
        // name of number 1.
        m_canvases[seat]->setTitle(seat, model->getStudentName(seat + 1));
    }
    m_backButton = new QPushButton(this);
    m_backButton->setObjectName(QStringLiteral("pushButtonBack"));
}

void VloStudentBkWidget::setupUI()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vlostudentbkwidget.qss")));
}

void VloStudentBkWidget::setupConnection()
{
    connect(m_backButton, &QPushButton::clicked, this, &VloStudentBkWidget::sigBackClicked);
    for (VloStudentCanvasWidget* seat : m_canvases)
        connect(seat, &VloStudentCanvasWidget::sigUpdateThumb, this, &VloStudentBkWidget::sigUpdateThumb);
    connect(m_loader, &VloPictureLoader::sigLoaded, this,
            [this](quint64, const QImage& picture) { layPicture(picture); });
}

void VloStudentBkWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_backButton->move(width() - m_backButton->width() - 10, height() - m_backButton->height() - 10);
    QPalette pal = palette();
    // Scaled to the exact wall size, since a brush repeats a smaller pixmap as tiles.
    pal.setBrush(QPalette::Window, QPixmap(QStringLiteral(":/images/background.jpg"))
                                       .scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    setPalette(pal);
}

// Makes a seat visible without placing it or entering it in m_shown, so stepping and
// currentIndex() take no notice of it.
void VloStudentBkWidget::showCanvas(int seat)
{
    if (validSeat(seat))
        m_canvases[seat]->show();
}

void VloStudentBkWidget::showCurrentCanvases(const QList<int>& seats)
{
    const QList<int> valid = validSeats(seats);
    if (valid.isEmpty())
        return;
    // Stored after filtering: m_shown holds valid seat numbers only and, once filled, does not
    // become empty again.
    m_shown = valid;
    layoutCanvases(valid);
    for (int seat = 0; seat < kSeatCount; ++seat)
        m_canvases[seat]->setVisible(valid.contains(seat));
}

void VloStudentBkWidget::layoutCanvases(const QList<int>& seats)
{
    const QList<int> valid = validSeats(seats);
    const int n = valid.size();
    if (n == 0)
        return;
    // Rounds up: 6 seats give 2 rows of 4 columns, 3 seats give 1 row of 3.
    const int rows = n / kColumns + (n % kColumns ? 1 : 0);
    const int cols = n < kColumns ? n : kColumns;

    // Grow the seat in steps of 5 pixels; the first size that no longer fits is the one used.
    int w = 100;
    int h = 0;
    // For one row of four on a wall of 1000 by 600, w = 225 still leaves 1000 - 4 * 245 = 20 and
    // the loop goes on; w = 230 leaves 0 and ends it. The row is then 4 * 230 + 3 * 20 = 980 wide,
    // so x0 is 10. The body runs at least once, so a seat is never narrower than 105.
    do {
        w += 5;
        // Multiplies before dividing, as the integer ratio of the page sides alone would be cut to
        // 1. A width of 105 gives 85 * 22600 / 16650 + 40 = 155.
        h = (w - 20) * kPageWidth / kPageHeight + 40;
    } while (height() - rows * (h + kGap) >= 20 && width() - cols * (w + kGap) >= 20);

    const int x0 = (width() - cols * w - (cols - 1) * kGap) / 2;
    const int y0 = (height() - rows * h - (rows - 1) * kGap) / 2;
    for (int k = 0; k < n; ++k) {
        VloStudentCanvasWidget* seat = m_canvases[valid[k]];
        seat->setFixedSize(w, h);
        // The sixth seat (k = 5) goes to the second column of the second row. A short last row
        // starts at x0 like the others and is not centred.
        seat->move(x0 + (w + kGap) * (k % kColumns), y0 + (h + kGap) * (k / kColumns));
    }
}

void VloStudentBkWidget::onInsertImage(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // Each path supersedes the one before it: only the last is decoded.
    m_loadingPath = paths.last();
    // The path is published at once, while the matching m_picture follows only when layPicture()
    // runs.
    VloPreviewInfo::instance()->m_imagePath = m_loadingPath;
    m_loader->load(0, m_loadingPath, size(), Qt::KeepAspectRatio);
}

void VloStudentBkWidget::layPicture(const QImage& picture)
{
    VloPreviewInfo* info = VloPreviewInfo::instance();
    info->m_picture = QPixmap::fromImage(picture);
    for (VloStudentCanvasWidget* seat : m_canvases) {
        // The old picture is taken off first, so that inserted pictures do not pile up on the
        // canvas.
        seat->clearImage();
        seat->addImage(info->m_picture, m_loadingPath);
    }
}

void VloStudentBkWidget::onMassData(int node, const pen_info& sample)
{
    if (validSeat(node))
        m_canvases[node]->onRecvData(sample);
}

void VloStudentBkWidget::onExitVote(unsigned char* answers)
{
    if (!answers)
        return;
    // The caller's buffer must hold kSeatCount bytes, as no length is passed. A zero byte clears
    // that seat's answer.
    for (int node = 0; node < kSeatCount; ++node)
        m_canvases[node]->setAnswer(answerText(answers + node, 1));
}

void VloStudentBkWidget::onExitVoteMulit(const st_option_packet& packet)
{
    if (!validSeat(packet.node))
        return;
    m_canvases[packet.node]->setAnswer(answerText(packet.options, int(sizeof(packet.options))));
}

void VloStudentBkWidget::onGatewayStatus(eGatewayStatus status)
{
    switch (status) {
    case GatewayVote:
    case GatewayWrite:
    case GatewaySelect:
    case GatewayAnswer:
        break;
    default:
        return;
    }
    // A zeroed sample has state 0, which a canvas takes as pen up: an open stroke is ended and its
    // thumbnail renewed, while a seat with no open stroke ignores it.
    const pen_info lifted{};
    for (VloStudentCanvasWidget* seat : m_canvases) {
        seat->setAnswer(QString());
        seat->setPenStatus(PEN_MODE_PEN);
        seat->onRecvData(lifted);
    }
}

void VloStudentBkWidget::onCompareClicked(bool on)
{
    // Leaving compare mode keeps the first seat, so {3, 8} becomes {3}; switching it on changes
    // nothing here.
    if (!on && !m_shown.isEmpty())
        showCurrentCanvases({m_shown.first()});
}

void VloStudentBkWidget::replaceLastShown(int seat)
{
    // Callers check that m_shown is not empty, which last() requires. With {3, 7} shown, a step
    // forward gives {3, 8}: the first seat stays in place for comparison.
    QList<int> seats = m_shown;
    seats.last() = seat;
    showCurrentCanvases(seats);
}

void VloStudentBkWidget::onLastCanvas()
{
    if (!m_shown.isEmpty() && m_shown.last() - 1 >= 0)
        replaceLastShown(m_shown.last() - 1);
}

void VloStudentBkWidget::onNextCanvas()
{
    if (!m_shown.isEmpty() && m_shown.last() + 1 < kSeatCount)
        replaceLastShown(m_shown.last() + 1);
}

void VloStudentBkWidget::onRandomCanvas()
{
    if (m_shown.isEmpty())
        return;
    std::srand(unsigned(QTime::currentTime().second()));
    replaceLastShown(std::rand() % kSeatCount);
}

int VloStudentBkWidget::currentIndex() const
{
    return m_shown.isEmpty() ? 0 : m_shown.first();
}

void VloStudentBkWidget::onTimeout()
{
    VloPreviewInfo* info = VloPreviewInfo::instance();
    if (info->m_imagePath.isEmpty())
        return;
    for (int seat = 0; seat < kSeatCount; ++seat) {
        if (!info->m_seatFlags[seat])
            m_canvases[seat]->addImage(info->m_imagePath);
    }
}

void VloStudentBkWidget::saveCanvases()
{
    const QString root = VloAppDir::path() + QStringLiteral("/image");
    const QString folder =
        root + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmss"));
    // Creates the parent "image" folder too if needed; it must exist before the seats save, since
    // writing a picture does not create folders.
    QDir().mkpath(folder);
    for (VloStudentCanvasWidget* seat : m_canvases)
        seat->save(folder);
}

void VloStudentBkWidget::clear()
{
    for (VloStudentCanvasWidget* seat : m_canvases)
        seat->clear();
}
