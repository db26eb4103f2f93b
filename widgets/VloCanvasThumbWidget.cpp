/*
 * Shows one seat's picture with its number and name, and moves on through the flagged seats by
 * timer. start() and onStep() both go through showThumb(), which records the seat in m_current, so
 * stepping continues from the seat shown last. Pictures and flags are read from VloPreviewInfo
 * when needed, so a step sees their current state. The play button's checked state remembers
 * whether stepping is wanted: stop() halts the timer but leaves that state for the next start().
 */
#include "VloCanvasThumbWidget.h"

#include "StretchWidget.h"
#include "VloClass.h"
#include "VloPreviewInfo.h"
#include "VloShadowFrame.h"
#include "VloUtility.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

namespace {
constexpr int kStepIntervalMs = 1500;
constexpr int kScreenGap = 10;
constexpr int kBottomGap = 30;
const QSize kThumbSize(313, 425);

bool validSeat(int seat)
{
    return seat >= 0 && seat < VloPreviewInfo::kSeatCount;
}

QLabel* plainLabel(const QString& name, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    // Names come from class lists: never interpret them as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    return label;
}
} // namespace

VloCanvasThumbWidget::VloCanvasThumbWidget(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    m_current = 0;
    init();
    setupUI();
    setupConnection();
    m_sliderTip->hide();
    m_slider->hide();
}

VloCanvasThumbWidget::~VloCanvasThumbWidget() = default;

void VloCanvasThumbWidget::init()
{
    m_slider = new QSlider(Qt::Vertical, this);
    m_slider->setRange(0, 100);
    m_slider->setValue(11);
    m_slider->setEnabled(false);
    m_slider->hide();

    m_sliderTip = plainLabel(QStringLiteral("labelSliderTip"), this);
    m_sliderTip->setText(QStringLiteral("0%"));
    m_sliderTip->hide();

    m_playButton = new QPushButton(this);
    m_playButton->setObjectName(QStringLiteral("pushButtonPlay"));
    m_playButton->setCheckable(true);
    m_playButton->setChecked(false);

    m_moveHandle = new QLabel(this);
    m_moveHandle->setObjectName(QStringLiteral("pushButtonMove"));

    m_viewButton = new QPushButton(this);
    m_viewButton->setObjectName(QStringLiteral("pushButtonView"));

    m_tipLabel = plainLabel(QStringLiteral("labelTip"), this);

    m_frame = new StretchWidget(this);
    // The frame adds the shadow band on both sides of the thumbnail: a 10-pixel band gives 333 x
    // 445.
    m_frame->setFixedSize(kThumbSize + QSize(2 * VloShadowFrame::kBand, 2 * VloShadowFrame::kBand));
    m_imageLabel = new QLabel(m_frame);
    m_imageLabel->setObjectName(QStringLiteral("labelImage"));

    m_timer = new QTimer(this);

    m_answerLabel = plainLabel(QStringLiteral("labelAnswer"), this);
}

void VloCanvasThumbWidget::setupUI()
{
    setStyleSheet(ReadAllText(QStringLiteral(":/qss/vlocanvasthumbwidget.qss")));

    auto* buttons = new QVBoxLayout;
    buttons->setContentsMargins(0, 35, 0, 20);
    buttons->setSpacing(10);
    buttons->addWidget(m_slider);
    buttons->addStretch();
    buttons->addWidget(m_playButton);
    buttons->addWidget(m_moveHandle);
    buttons->addWidget(m_viewButton);

    // The thumbnail (313 x 425) sits inside the frame's 10-pixel shadow band.
    auto* frameLayout = new QVBoxLayout(m_frame);
    frameLayout->setContentsMargins(10, 10, 10, 10);
    frameLayout->setSpacing(0);
    frameLayout->addWidget(m_imageLabel);

    auto* panel = new QHBoxLayout(this);
    panel->setContentsMargins(0, 0, 0, 0);
    panel->setSpacing(0);
    panel->addWidget(m_frame);
    panel->addStretch();
    panel->addLayout(buttons);

    // The seat number and name stand over the thumbnail's top edge, above the frame.
    m_tipLabel->raise();
}

void VloCanvasThumbWidget::setupConnection()
{
    connect(m_playButton, &QPushButton::clicked, this, &VloCanvasThumbWidget::onPlayClicked);
    connect(m_viewButton, &QPushButton::clicked, this, &VloCanvasThumbWidget::sigViewClicked);
    connect(m_timer, &QTimer::timeout, this, &VloCanvasThumbWidget::onStep);
}

void VloCanvasThumbWidget::onPlayClicked(bool checked)
{
    if (checked)
        m_timer->start(kStepIntervalMs);
    else
        m_timer->stop();
}

// Looks for the next flagged seat after the current one, wrapping past the last seat to 0. With 60
// seats, seat 58 shown and only seat 3 flagged, it tries 59, 0, 1 and 2, then shows 3. The current
// seat is tried last; when it is the only flagged one, or none is flagged, the display stays as it
// is.
void VloCanvasThumbWidget::onStep()
{
    const bool* flags = VloPreviewInfo::instance()->m_seatFlags;
    int seat = m_current;
    for (int step = 0; step < VloPreviewInfo::kSeatCount; ++step) {
        seat = (seat + 1) % VloPreviewInfo::kSeatCount;
        if (flags[seat]) {
            if (seat != m_current)
                showThumb(seat);
            return;
        }
    }
}

void VloCanvasThumbWidget::start(int seat)
{
    if (!validSeat(seat))
        return;
    m_current = seat;
    updatePreivew();
    // Starting a running QTimer restarts its interval, so the newly chosen seat stays for a full
    // 1500 ms.
    if (m_playButton->isChecked())
        m_timer->start(kStepIntervalMs);
    show();
}

void VloCanvasThumbWidget::stop()
{
    m_timer->stop();
    hide();
}

void VloCanvasThumbWidget::updatePreivew()
{
    showThumb(m_current);
}

void VloCanvasThumbWidget::showThumb(int seat)
{
    if (!validSeat(seat))
        return;
    m_current = seat;
    // Seats count from 0 here but from 1 in the label and the name lookup: seat 4 reads "05"
    // followed by the name of student 5. The name is filled in last, so a percent sign in it
    // cannot be taken for a placeholder.
    m_tipLabel->setText(QStringLiteral("%1 %2")
                            .arg(seat + 1, 2, 10, QLatin1Char('0'))
                            .arg(VloClass::instance()->getStudentName(seat + 1)));
    m_imageLabel->setPixmap(QPixmap::fromImage(VloPreviewInfo::instance()->m_images[seat]));
}

void VloCanvasThumbWidget::setVisible(bool visible)
{
    // show() in start() arrives here too; a panel already on screen keeps its size.
    if (visible && !isVisible()) {
        // The shadow band lies inside the thumbnail's frame, which grows and shrinks with it.
        VloShadowFrame::prepare(this, m_frame->layout());
        const int band = VloShadowFrame::band(this);
        m_frame->setFixedSize(kThumbSize + QSize(2 * band, 2 * band));
    }
    QWidget::setVisible(visible);
}

void VloCanvasThumbWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Neither label is in a layout, so both are placed by hand on a resize. The answer label is
    // centred on the frame's width and sits 5 pixels below the middle of the panel: with a height
    // of 445 and a label 25 high, y is 215.
    m_tipLabel->move(30, 0);
    m_answerLabel->move((m_frame->width() - m_answerLabel->width()) / 2,
                        (height() - m_answerLabel->height() - 10) / 2 + 10);
}

void VloCanvasThumbWidget::mousePressEvent(QMouseEvent* event)
{
    // The handle is a QLabel, which lets the press pass on to the panel, so the event position and
    // the handle's geometry share the panel's coordinates.
    if (event->button() == Qt::LeftButton && m_moveHandle->geometry().contains(event->pos())) {
        m_dragging = true;
        m_dragOffset = event->pos();
    }
    event->accept();
}

void VloCanvasThumbWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QPoint corner = screen ? screen->availableGeometry().bottomRight() : QPoint();
        QPoint p = event->globalPos() - m_dragOffset;
        if (p.x() <= kScreenGap)
            p.setX(kScreenGap);
        // A move may carry the panel past the bottom or right limit once; the limit holds from
        // the next move on, when the panel already stands at or beyond it.
        const int bottom = corner.y() - height() - kBottomGap;
        // With a free screen area 1040 pixels high starting at 0 and a panel 445 high, bottom is
        // 1039 - 445 - 30 = 564. A panel at y 550 may go to 600 in one move; the next move, to
        // 610, finds y() at 600 and sets 564.
        if (p.y() >= bottom && y() >= bottom)
            p.setY(bottom);
        // The top limit is applied after the bottom one, so it wins when the panel is too tall for
        // both.
        if (p.y() <= kScreenGap)
            p.setY(kScreenGap);
        const int right = corner.x() - width() - kScreenGap;
        if (p.x() >= right && x() >= right)
            p.setX(right);
        move(p);
    }
    event->accept();
}

void VloCanvasThumbWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    event->accept();
}
